// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
namespace mivo {
// The desktop's "timer finished" event sound, played asynchronously; failures are silent.
void PlayEndSound();
}  // namespace mivo
