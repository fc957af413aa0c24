// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/event_sound.h"

#include <canberra.h>
#include <dlfcn.h>

namespace mivo {
namespace {

// The sound library is loaded when the first sound is played, not at start: most runs
// never play one, and a start does not wait for the library and what it loads in turn.
struct Canberra {
    decltype(&ca_context_create) create = nullptr;
    decltype(&ca_context_change_props) changeProps = nullptr;
    decltype(&ca_context_play) play = nullptr;
    ca_context* context = nullptr;
};

// One context for the whole run: it keeps its connection to the sound server, so later
// sounds start at once. Neither it nor the library is ever let go, as a sound may still be
// playing at exit.
const Canberra* Loaded() {
    static const Canberra* const loaded = []() -> const Canberra* {
        void* library = dlopen("libcanberra.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library) return nullptr;
        static Canberra c;
        c.create = reinterpret_cast<decltype(c.create)>(dlsym(library, "ca_context_create"));
        c.changeProps = reinterpret_cast<decltype(c.changeProps)>(dlsym(library, "ca_context_change_props"));
        c.play = reinterpret_cast<decltype(c.play)>(dlsym(library, "ca_context_play"));
        if (!c.create || !c.changeProps || !c.play || c.create(&c.context) != CA_SUCCESS) return nullptr;
        c.changeProps(c.context, CA_PROP_APPLICATION_NAME, "mivo", CA_PROP_APPLICATION_ID, "mivo", nullptr);
        return &c;
    }();
    return loaded;
}

int Play(const Canberra& c, const char* eventId) {
    return c.play(c.context, 0, CA_PROP_EVENT_ID, eventId, CA_PROP_EVENT_DESCRIPTION, "Countdown finished",
                  nullptr);
}

}  // namespace

void PlayEndSound() {
    const Canberra* c = Loaded();
    if (!c) return;
    // Sound themes without the alarm sound usually have the generic "complete" one.
    if (Play(*c, "alarm-clock-elapsed") != CA_SUCCESS) Play(*c, "complete");
}

}  // namespace mivo
