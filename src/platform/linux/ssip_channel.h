// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One connection to speech-dispatcher, talking its line protocol (SSIP) over a non-blocking
// socket. Every exchange has a deadline: a service that does not answer by then, closes the
// connection or refuses a request raises SpeechError, so a hung service never holds the
// caller longer than the deadline allows.
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "speech/speech_engine.h"

namespace mivo::ssip {

using Clock = std::chrono::steady_clock;

// The service answered, and its answer was no.
class Refused : public SpeechError {
public:
    using SpeechError::SpeechError;
};

class Channel {
public:
    // Connects to the service's address (SPEECHD_ADDRESS, else the user's default socket)
    // and introduces the program. When nothing listens there, starts the service with its
    // spawn command (SPEECHD_CMD, else speech-dispatcher) and waits for it until `deadline`.
    // A write to `wakeFd` (when not -1) ends every wait of this channel at once.
    static std::unique_ptr<Channel> Open(Clock::time_point deadline, int wakeFd = -1);
    ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // Sends one request line and reads its whole reply. Returns the reply's data lines
    // ("249-text" gives "text"); a reply whose code is not 2xx raises Refused.
    std::vector<std::string> Request(std::string_view line, Clock::time_point deadline);
    // Hands `text` to the service to be spoken and waits only for its acceptance.
    void Say(std::string_view text, Clock::time_point deadline);

private:
    Channel(int fd, int wakeFd) : fd_(fd), wakeFd_(wakeFd) {}
    void Send(std::string_view bytes, Clock::time_point deadline);
    std::string ReadLine(Clock::time_point deadline);
    std::vector<std::string> ReadReply(std::string_view request, Clock::time_point deadline);
    void Wait(short events, Clock::time_point deadline, std::string_view what);

    int fd_;
    int wakeFd_;
    std::string input_;  // received and not yet read from `read_` on
    size_t read_ = 0;
};

// The text of a request's data block: a leading dot and every dot that starts a line are
// doubled, so the end mark "\r\n.\r\n" cannot occur inside it. Stops at a NUL character.
std::string EscapeData(std::string_view text);

}  // namespace mivo::ssip
