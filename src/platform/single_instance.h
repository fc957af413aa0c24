#pragma once
// One instance per user and X display: a local server in the abstract socket namespace.
// Binding it is atomic, and the name vanishes with the process, even when it is killed.
#include <QString>

class QLocalServer;

namespace mivo {

class SingleInstance {
public:
    SingleInstance();
    ~SingleInstance();
    // True when this process is the first; false when another instance holds the mark.
    bool Acquire();
    static QString MarkName();

private:
    QLocalServer* server_ = nullptr;
};

}  // namespace mivo
