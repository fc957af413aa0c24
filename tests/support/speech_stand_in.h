// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A stand-in speech-dispatcher on a socket of its own, failing the ways a real one can: it
// accepts and never answers, answers slowly, or closes the connection in the middle of a
// reply of several lines (a list, a spoken text's receipt). While it answers it knows one module with two voices and records what it is
// asked to say. Point the program at it with Use() (SPEECHD_ADDRESS).
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mivo::test {

class SpeechStandIn {
public:
    enum class Mode { Prompt, Silent, Slow, CloseMidReply };

    explicit SpeechStandIn(Mode mode, std::chrono::milliseconds delay = {})
        : mode_(mode), delay_(delay) {
        char dir[] = "/tmp/mivo-speech-stand-in-XXXXXX";
        folder_ = ::mkdtemp(dir);
        path_ = folder_ + "/speechd.sock";
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un sa{};
        sa.sun_family = AF_UNIX;
        std::strncpy(sa.sun_path, path_.c_str(), sizeof(sa.sun_path) - 1);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
        ::listen(listener_, 16);
        acceptor_ = std::thread([this] { AcceptLoop(); });
    }
    ~SpeechStandIn() {
        stop_ = true;
        acceptor_.join();
        for (auto& t : clients_) t.join();
        ::close(listener_);
        std::filesystem::remove_all(folder_);
        Unuse();
    }

    // Sends the program's speech requests here, and forbids starting a real service.
    void Use() const {
        ::setenv("SPEECHD_ADDRESS", ("unix_socket:" + path_).c_str(), 1);
        ::setenv("SPEECHD_CMD", "/bin/false", 1);
    }
    static void Unuse() {
        ::unsetenv("SPEECHD_ADDRESS");
        ::unsetenv("SPEECHD_CMD");
    }
    // From the next request on.
    void SetMode(Mode mode) { mode_ = mode; }

    // What it was asked to say, as "voice: text".
    std::vector<std::string> Spoken() {
        std::lock_guard guard(lock_);
        return spoken_;
    }
    int Connections() const { return connections_; }

private:
    std::atomic<Mode> mode_;
    std::chrono::milliseconds delay_;
    std::string folder_, path_;
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread acceptor_;
    std::list<std::thread> clients_;
    std::mutex lock_;
    std::vector<std::string> spoken_;

    void AcceptLoop() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 20) != 1) continue;
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            ++connections_;
            clients_.emplace_back([this, fd] {
                Serve(fd);
                ::close(fd);
            });
        }
    }

    // One line without its CR LF; false once the client is gone or the stand-in stops.
    bool ReadLine(int fd, std::string& buffer, std::string& line) {
        for (;;) {
            const size_t end = buffer.find("\r\n");
            if (end != std::string::npos) {
                line = buffer.substr(0, end);
                buffer.erase(0, end + 2);
                return true;
            }
            pollfd p{fd, POLLIN, 0};
            if (stop_) return false;
            if (::poll(&p, 1, 20) != 1) continue;
            char chunk[4096];
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) return false;
            buffer.append(chunk, static_cast<size_t>(n));
        }
    }
    // Waits `delay_` unless the stand-in stops first.
    bool Pause() {
        const auto until = std::chrono::steady_clock::now() + delay_;
        while (std::chrono::steady_clock::now() < until)
            if (stop_) return false;
            else std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return true;
    }
    static void Send(int fd, const std::string& text) {
        ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    }

    void Serve(int fd) {
        std::string buffer, line, voice = "default";
        while (ReadLine(fd, buffer, line)) {
            const Mode mode = mode_;
            if (mode == Mode::Silent) continue;  // takes the request and says nothing
            if (mode == Mode::Slow && !Pause()) return;
            std::string reply;
            if (line == "LIST OUTPUT_MODULES") {
                reply = "250-espeak-ng\r\n250 OK MODULE LIST SENT\r\n";
            } else if (line == "LIST SYNTHESIS_VOICES") {
                reply = "249-Chinese (Mandarin)\tcmn\tnone\r\n249-English\ten\tnone\r\n"
                        "249 OK VOICE LIST SENT\r\n";
            } else if (line.rfind("SET self SYNTHESIS_VOICE ", 0) == 0) {
                voice = line.substr(25);
                reply = "209 OK VOICE SET\r\n";
            } else if (line.rfind("SET ", 0) == 0) {
                reply = "200 OK SET\r\n";
            } else if (line.rfind("CANCEL", 0) == 0) {
                reply = "210 OK CANCELED\r\n";
            } else if (line == "SPEAK") {
                Send(fd, "230 OK RECEIVING DATA\r\n");
                std::string text, data;
                while (ReadLine(fd, buffer, data) && data != ".")
                    text += (text.empty() ? "" : "\n") + (data.rfind("..", 0) == 0 ? data.substr(1) : data);
                {
                    std::lock_guard guard(lock_);
                    spoken_.push_back(voice + ": " + text);
                }
                if (mode == Mode::Slow && !Pause()) return;
                reply = "225-1\r\n225 OK MESSAGE QUEUED\r\n";
            } else {
                reply = "300 ERR UNKNOWN COMMAND\r\n";
            }
            const bool severalLines = reply.find("\r\n") + 2 < reply.size();
            if (mode == Mode::CloseMidReply && severalLines) {
                Send(fd, reply.substr(0, reply.size() / 2));
                return;
            }
            Send(fd, reply);
        }
    }
};

}  // namespace mivo::test
