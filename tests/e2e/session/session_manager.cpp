// SPDX-License-Identifier: GPL-3.0-or-later
// A small XSMP session manager for the tests, on libSM and libICE.
/*
 *
 * Prints "SESSION_MANAGER=<address>" once it listens, then one line for each thing a client
 * does: "registered <id>", "interact-request", "interact-done <cancel>",
 * "save-done <success>", "closed", "gone". Reads commands, one a line, on its input and
 * sends them to the client that registered last:
 *   checkpoint   SaveYourself without shutdown (the reply SaveComplete follows the done)
 *   logout       SaveYourself with shutdown
 *   cancel       ShutdownCancelled
 *   die          Die
 * Ends at the end of its input. */
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
#include <poll.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

// Listens for session clients on ICE and lets a test steer one of them by text. One poll loop in
// main waits on standard input, the listeners and the open connections: input lines go to command,
// which sends XSMP requests, while IceProcessMessages runs the callbacks that newClient installed,
// and these print what the client did. Loop and callbacks share the connection table, the current
// client and the checkpoint flag without locks, as everything runs on one thread. SmsInitialize
// comes before listening, so that an arriving client finds the protocol registered.
#define MAX_CONNS 16

static IceListenObj* listeners;
static int listenerCount;
static IceConn conns[MAX_CONNS];
static int connCount;
// Target of the commands. It goes back to NULL when that client closes or its connection breaks,
// and an older client is not taken up in its place.
static SmsConn client;
static int checkpointing;

// The format takes exactly one string, so fixed texts are passed as the argument of a plain %s.
// Without the flush a line written into a pipe would stay in the buffer and a waiting test would
// not see it.
static void say(const char* format, const char* arg) {
    printf(format, arg);
    putchar('\n');
    fflush(stdout);
}

static void dropConn(IceConn ice) {
    for (int i = 0; i < connCount; ++i)
        if (conns[i] == ice) {
            // The last entry fills the gap, so order is not kept: dropping index 0 of three moves
            // entry 2 there and leaves a count of 2.
            conns[i] = conns[--connCount];
            break;
        }
}

static Status registerClient(SmsConn c, SmPointer data, char* previousId) {
    (void)data;
    // A client that brings an earlier ID gets the same one back; a new ID is generated only for a
    // client without one.
    char* id = previousId ? previousId : SmsGenerateClientID(c);
    if (!id) return 0;
    SmsRegisterClientReply(c, id);
    client = c;
    say("registered %s", id);
    return 1;
}

static void interactRequest(SmsConn c, SmPointer data, int dialogType) {
    (void)data;
    (void)dialogType;
    say("%s", "interact-request");
    // Permission is given at once, so a client that asks during a logout can go straight on to its
    // dialog.
    SmsInteract(c);
}

static void interactDone(SmsConn c, SmPointer data, Bool cancelShutdown) {
    (void)c;
    (void)data;
    say("interact-done %s", cancelShutdown ? "1" : "0");
}

static void saveYourselfRequest(SmsConn c, SmPointer data, int saveType, Bool shutdown,
                                int interactStyle, Bool fast, Bool global) {
    (void)c; (void)data; (void)saveType; (void)shutdown; (void)interactStyle; (void)fast; (void)global;
}

static void phase2Request(SmsConn c, SmPointer data) {
    (void)data;
    SmsSaveYourselfPhase2(c);
}

static void saveYourselfDone(SmsConn c, SmPointer data, Bool success) {
    (void)data;
    say("save-done %s", success ? "1" : "0");
    // Only a checkpoint is completed here. After a logout the flag is 0, so the client is left
    // waiting until the test sends die or cancel.
    if (checkpointing) {
        checkpointing = 0;
        SmsSaveComplete(c);
    }
}

static void closeConnection(SmsConn c, SmPointer data, int count, char** reasons) {
    (void)data;
    SmFreeReasons(count, reasons);
    // Fetched first, because SmsCleanUp frees c and the ICE connection is still needed after it.
    IceConn ice = SmsGetIceConnection(c);
    if (c == client) client = NULL;
    SmsCleanUp(c);
    // With negotiation off, IceCloseConnection closes without asking the other side whether it
    // still needs the connection.
    IceSetShutdownNegotiation(ice, False);
    dropConn(ice);
    IceCloseConnection(ice);
    say("%s", "closed");
}

static void setProperties(SmsConn c, SmPointer data, int count, SmProp** props) {
    (void)c;
    (void)data;
    // The callback owns the properties and their array, so both are freed. Nothing is stored,
    // which is why getProperties answers with an empty list.
    for (int i = 0; i < count; ++i) SmFreeProperty(props[i]);
    free(props);
}

static void deleteProperties(SmsConn c, SmPointer data, int count, char** names) {
    (void)c;
    (void)data;
    for (int i = 0; i < count; ++i) free(names[i]);
    free(names);
}

static void getProperties(SmsConn c, SmPointer data) {
    (void)data;
    SmsReturnProperties(c, 0, NULL);
}

static Status newClient(SmsConn c, SmPointer data, unsigned long* mask, SmsCallbacks* cb,
                        char** failReason) {
    (void)c;
    (void)data;
    (void)failReason;
    // Zeroing leaves every manager_data NULL, which is why the callbacks ignore their data
    // argument. A callback added below also needs its bit in the mask.
    memset(cb, 0, sizeof *cb);
    cb->register_client.callback = registerClient;
    cb->interact_request.callback = interactRequest;
    cb->interact_done.callback = interactDone;
    cb->save_yourself_request.callback = saveYourselfRequest;
    cb->save_yourself_phase2_request.callback = phase2Request;
    cb->save_yourself_done.callback = saveYourselfDone;
    cb->close_connection.callback = closeConnection;
    cb->set_properties.callback = setProperties;
    cb->delete_properties.callback = deleteProperties;
    cb->get_properties.callback = getProperties;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask |
            SmsSaveYourselfDoneProcMask | SmsCloseConnectionProcMask |
            SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask | SmsGetPropertiesProcMask;
    return 1;
}

/* No authentication: every client on this machine is let in, none from the network. */
static Bool anyHost(char* hostname) {
    return hostname && (strncmp(hostname, "local/", 6) == 0 || strncmp(hostname, "unix/", 5) == 0);
}

/* A client that goes away must not end this program. */
static void ioError(IceConn ice) { (void)ice; }

static void command(const char* line) {
    if (!client) {
        say("no-client %s", line);
        return;
    }
    if (strcmp(line, "checkpoint") == 0) {
        checkpointing = 1;
        SmsSaveYourself(client, SmSaveBoth, False, SmInteractStyleNone, False);
    } else if (strcmp(line, "logout") == 0) {
        // SmInteractStyleAny allows the client to ask for a dialog, which arrives in
        // interactRequest; the checkpoint above allows none.
        SmsSaveYourself(client, SmSaveBoth, True, SmInteractStyleAny, False);
    } else if (strcmp(line, "cancel") == 0) {
        SmsShutdownCancelled(client);
    } else if (strcmp(line, "die") == 0) {
        SmsDie(client);
    } else {
        say("unknown %s", line);
        return;
    }
    IceFlush(SmsGetIceConnection(client));
}

int main(void) {
    char error[256] = "";
    IceSetIOErrorHandler(ioError);
    if (!SmsInitialize(const_cast<char*>("mivo-tests"), const_cast<char*>("1.0"), newClient, NULL, anyHost, sizeof error, error)) {
        fprintf(stderr, "SmsInitialize: %s\n", error);
        return 1;
    }
    if (!IceListenForConnections(&listenerCount, &listeners, sizeof error, error)) {
        fprintf(stderr, "IceListenForConnections: %s\n", error);
        return 1;
    }
    // The same check serves twice: SmsInitialize uses it when a client sets up XSMP, the listeners
    // when the ICE connection itself is set up.
    for (int i = 0; i < listenerCount; ++i) IceSetHostBasedAuthProc(listeners[i], anyHost);
    /* Only the local transports are given to clients. */
    IceListenObj local[8];
    int localCount = 0;
    for (int i = 0; i < listenerCount && localCount < 8; ++i) {
        char* id = IceGetListenConnectionString(listeners[i]);
        if (strncmp(id, "local/", 6) == 0 || strncmp(id, "unix/", 5) == 0) local[localCount++] = listeners[i];
        free(id);
    }
    char* address = IceComposeNetworkIdList(localCount, local);
    say("SESSION_MANAGER=%s", address);
    free(address);

    char line[256];
    size_t used = 0;
    for (;;) {
        // Slots are standard input, then up to 8 listeners, then the connections. With two
        // listeners firstListener is 1 and firstConn 3, so fds[4] belongs to conns[1].
        struct pollfd fds[1 + 8 + MAX_CONNS];
        int n = 0;
        fds[n++] = pollfd{STDIN_FILENO, POLLIN, 0};
        const int firstListener = n;
        for (int i = 0; i < listenerCount && i < 8; ++i)
            fds[n++] = pollfd{IceGetListenConnectionNumber(listeners[i]), POLLIN, 0};
        const int firstConn = n;
        for (int i = 0; i < connCount; ++i)
            fds[n++] = pollfd{IceConnectionNumber(conns[i]), POLLIN, 0};
        if (poll(fds, n, -1) < 0) continue;

        // A closed pipe may report POLLHUP without POLLIN; the read then returns 0 and ends the
        // loop.
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            // One byte is kept for the terminator that strchr relies on. The space asked for is
            // never 0, since a full buffer is reset below; a read of 0 bytes would look like the
            // end of input.
            const ssize_t got = read(STDIN_FILENO, line + used, sizeof line - 1 - used);
            if (got <= 0) break;
            used += (size_t)got;
            line[used] = '\0';
            char* end;
            while ((end = strchr(line, '\n'))) {
                *end = '\0';
                command(line);
                // Moves the rest to the front with its terminator. For "die\ncan", used is 7 and
                // end is at 3, so 4 bytes move and used becomes 3.
                memmove(line, end + 1, used - (size_t)(end + 1 - line) + 1);
                used -= (size_t)(end + 1 - line);
            }
            if (used == sizeof line - 1) used = 0;  /* an overlong line is dropped */
        }
        for (int i = firstListener; i < firstConn; ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            IceAcceptStatus status;
            IceConn ice = IceAcceptConnection(listeners[i - firstListener], &status);
            if (!ice) continue;
            IceConnectStatus cs;
            // The handshake is finished here, so that conns holds accepted connections only. One
            // that fails, or comes when the table is full, is closed.
            while ((cs = IceConnectionStatus(ice)) == IceConnectPending)
                if (IceProcessMessages(ice, NULL, NULL) == IceProcessMessagesIOError) break;
            if (IceConnectionStatus(ice) == IceConnectAccepted && connCount < MAX_CONNS)
                conns[connCount++] = ice;
            else
                IceCloseConnection(ice);
        }
        /* Walk a copy: a message can close its connection. */
        IceConn ready[MAX_CONNS];
        int readyCount = 0;
        // Connections accepted just above were appended after the polled ones, so the index still
        // matches the entry that was polled.
        for (int i = firstConn; i < n; ++i)
            if (fds[i].revents & (POLLIN | POLLHUP)) ready[readyCount++] = conns[i - firstConn];
        for (int i = 0; i < readyCount; ++i) {
            int still = 0;
            for (int j = 0; j < connCount; ++j) still |= conns[j] == ready[i];
            if (!still) continue;
            if (IceProcessMessages(ready[i], NULL, NULL) == IceProcessMessagesIOError) {
                // This is the path for a client that vanished without closing; closeConnection
                // handles the orderly case. Clearing client keeps command from sending to a freed
                // connection.
                if (client && SmsGetIceConnection(client) == ready[i]) {
                    SmsCleanUp(client);
                    client = NULL;
                }
                dropConn(ready[i]);
                IceSetShutdownNegotiation(ready[i], False);
                IceCloseConnection(ready[i]);
                say("%s", "gone");
            }
        }
    }
    return 0;
}
