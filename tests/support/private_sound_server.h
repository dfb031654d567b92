#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/temp_folder.h"

// A PulseAudio server of the caller's own, with a null sink that plays in real time: its own
// folder, socket and cookie, started and killed by the caller, never the user's. While one lives,
// SDL's outputs opened in this process (and the programs started from it) play through it.
class PrivateSoundServer {
public:
    static QString program() {
        return QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    }

    // `sink` is the null sink's arguments ("format=float32le rate=22050 channels=1"): a sink of
    // the sound's own format plays the stream's samples as they are, and its monitor (the
    // source "null.monitor") gives them back.
    explicit PrivateSoundServer(std::string sink = {}) : sink_(std::move(sink)) {
        std::filesystem::create_directories(folder_.path() / "home");
        std::filesystem::create_directories(folder_.path() / "runtime");
        std::filesystem::permissions(folder_.path() / "runtime", std::filesystem::perms::owner_all);
        const std::string noSpawn = "autospawn = no\n";
        writeWholeFile(clientConfig_, std::vector<char>(noSpawn.begin(), noSpawn.end()));
        qputenv("SDL_AUDIODRIVER", "pulseaudio");
        qputenv("PULSE_SERVER", QByteArray::fromStdString(server()));
        qputenv("PULSE_CLIENTCONFIG", QByteArray::fromStdString(clientConfig_));
    }
    ~PrivateSoundServer() {
        kill();
        qputenv("SDL_AUDIODRIVER", "dummy");
        qunsetenv("PULSE_SERVER");
        qunsetenv("PULSE_CLIENTCONFIG");
    }
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    // What PULSE_SERVER names for it.
    std::string server() const { return "unix:" + socket_; }
    std::string clientConfig() const { return clientConfig_; }

    // Starts it and waits, a bounded time, until it takes connections.
    bool start() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", QString::fromStdString((folder_.path() / "home").string()));
        environment.insert("XDG_RUNTIME_DIR",
                           QString::fromStdString((folder_.path() / "runtime").string()));
        server_.setProcessEnvironment(environment);
        server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server_.start(program(),
                      {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                       "--log-level=error", "--disable-shm=yes", "-L",
                       QString::fromStdString(
                           "module-native-protocol-unix auth-anonymous=1 socket=" + socket_),
                       "-L", QString::fromStdString("module-null-sink " + sink_)});
        if (!server_.waitForStarted(5000)) return false;
        const QDeadlineTimer deadline(10000);
        while (!takesConnections()) {
            if (deadline.hasExpired() || server_.state() == QProcess::NotRunning) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    void kill() {
        if (server_.state() == QProcess::NotRunning) return;
        server_.kill();
        server_.waitForFinished(5000);
        std::filesystem::remove(socket_);
    }

private:
    bool takesConnections() const {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        socket_.copy(address.sun_path, sizeof address.sun_path - 1);
        const bool connected =
            ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return connected;
    }

    std::string sink_;
    TempFolder folder_;
    std::string socket_ = folder_.file("native");
    std::string clientConfig_ = folder_.file("client.conf");
    QProcess server_;
};
