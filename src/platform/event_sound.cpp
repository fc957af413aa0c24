#include "event_sound.h"

#include <canberra.h>

namespace mivo {
namespace {

// One context for the whole run: it keeps its connection to the sound server, so later
// sounds start at once. It is never destroyed, as a sound may still be playing at exit.
ca_context* Context() {
    static ca_context* const context = [] {
        ca_context* created = nullptr;
        if (ca_context_create(&created) != CA_SUCCESS) return static_cast<ca_context*>(nullptr);
        ca_context_change_props(created, CA_PROP_APPLICATION_NAME, "mivo",
                                CA_PROP_APPLICATION_ID, "mivo", nullptr);
        return created;
    }();
    return context;
}

int Play(ca_context* context, const char* eventId) {
    return ca_context_play(context, 0, CA_PROP_EVENT_ID, eventId,
                           CA_PROP_EVENT_DESCRIPTION, "Countdown finished", nullptr);
}

}  // namespace

void PlayEndSound() {
    ca_context* context = Context();
    if (!context) return;
    // Sound themes without the alarm sound usually have the generic "complete" one.
    if (Play(context, "alarm-clock-elapsed") != CA_SUCCESS) Play(context, "complete");
}

}  // namespace mivo
