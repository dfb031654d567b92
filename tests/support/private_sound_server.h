#pragma once

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/temp_folder.h"

// The sound servers a desktop runs that speak PulseAudio's protocol: PulseAudio itself, and
// PipeWire's Pulse server (pipewire-pulse, beside PipeWire and its session manager WirePlumber).
enum class SoundServerKind { PulseAudio, PipeWire };

// A sound server of the caller's own, with a null sink that plays in real time: its own folder,
// sockets and (for PipeWire) message bus, started and killed by the caller, never the user's.
// While one lives, SDL's outputs opened in this process (and the programs started from it) play
// through it.
class PrivateSoundServer {
public:
    // The server's program, empty where it (or, for PipeWire, one it needs) is not installed.
    static QString program(SoundServerKind kind = SoundServerKind::PulseAudio) {
        if (kind == SoundServerKind::PulseAudio)
            return QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        for (const char* needed : {"pipewire", "wireplumber", "dbus-daemon", "pactl"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(needed)).isEmpty()) return {};
        return QStandardPaths::findExecutable(QStringLiteral("pipewire-pulse"));
    }

    // `sink` is the null sink's arguments as PulseAudio takes them ("format=float32le
    // rate=22050 channels=1"): a sink of the sound's own format plays the stream's samples as
    // they are, and its monitor (the source "null.monitor") gives them back. PipeWire's sink
    // takes the rate and channel count (and its clock the rate), always as floats.
    explicit PrivateSoundServer(std::string sink = {},
                                SoundServerKind kind = SoundServerKind::PulseAudio)
        : sink_(std::move(sink)), kind_(kind) {
        std::filesystem::create_directories(folder_.path() / "home");
        std::filesystem::create_directories(folder_.path() / "runtime");
        std::filesystem::permissions(folder_.path() / "runtime", std::filesystem::perms::owner_all);
        const std::string noSpawn = "autospawn = no\n";
        writeWholeFile(clientConfig_, std::vector<char>(noSpawn.begin(), noSpawn.end()));
        if (kind_ == SoundServerKind::PipeWire) writePipeWireConfig();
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

    // Starts it and waits, a bounded time, until it takes connections (for PipeWire, until its
    // null sink is the default one, where a stream goes).
    bool start() {
        const QDeadlineTimer deadline(10000);
        if (kind_ == SoundServerKind::PulseAudio) {
            if (!launch(program(),
                        {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                         "--log-level=error", "--disable-shm=yes", "-L",
                         QString::fromStdString(
                             "module-native-protocol-unix auth-anonymous=1 socket=" + socket_),
                         "-L", QString::fromStdString("module-null-sink " + sink_)}))
                return false;
            return waitFor(deadline, [this] { return takesConnections(socket_); });
        }
        // The message bus WirePlumber needs, then PipeWire, its session manager, and the Pulse
        // server the player speaks to, which is the one signalled.
        const std::string bus = folder_.file("runtime/bus");
        if (!launch(QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")),
                    {"--session", "--nofork", "--nopidfile",
                     QString::fromStdString("--address=unix:path=" + bus)}) ||
            !waitFor(deadline, [&] { return takesConnections(bus); }))
            return false;
        const std::string graph = folder_.file("runtime/pipewire-0");
        if (!launch(QStandardPaths::findExecutable(QStringLiteral("pipewire")), {}) ||
            !waitFor(deadline, [&] { return takesConnections(graph); }) ||
            !launch(QStandardPaths::findExecutable(QStringLiteral("wireplumber")), {}) ||
            !launch(program(SoundServerKind::PipeWire), {}))
            return false;
        return waitFor(deadline,
                       [this] { return takesConnections(socket_) && defaultSink() == "null"; });
    }

    // Stops it where it is (SIGSTOP), as a debugger or a frozen desktop does: it still takes
    // connections, and answers none of them, until resumed.
    void suspend() { signal(SIGSTOP); }
    void resume() { signal(SIGCONT); }

    // Kills it (all of PipeWire's processes), stopped or not.
    void kill() {
        for (auto process = processes_.rbegin(); process != processes_.rend(); ++process) {
            (*process)->kill();
            (*process)->waitForFinished(5000);
        }
        processes_.clear();
        for (const char* left : {"native", "runtime/bus", "runtime/pipewire-0",
                                 "runtime/pipewire-0.lock", "runtime/pulse/native"})
            std::filesystem::remove(folder_.file(left));
    }

private:
    bool launch(const QString& program, const QStringList& arguments) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment());
        process->setProcessChannelMode(kind_ == SoundServerKind::PulseAudio
                                           ? QProcess::ForwardedErrorChannel
                                           : QProcess::MergedChannels);
        // PipeWire's processes report what they cannot use (cameras, Bluetooth) at length.
        if (kind_ == SoundServerKind::PipeWire)
            process->setStandardOutputFile(QProcess::nullDevice());
        process->start(program, arguments);
        if (!process->waitForStarted(5000)) return false;
        processes_.push_back(std::move(process));
        return true;
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const auto in = [this](const char* name) {
            return QString::fromStdString((folder_.path() / name).string());
        };
        environment.insert("HOME", in("home"));
        environment.insert("XDG_RUNTIME_DIR", in("runtime"));
        if (kind_ == SoundServerKind::PipeWire) {
            environment.insert("PIPEWIRE_RUNTIME_DIR", in("runtime"));
            environment.insert("XDG_CONFIG_HOME", in("config"));
            environment.insert("XDG_STATE_HOME", in("home"));
            environment.insert("DBUS_SESSION_BUS_ADDRESS",
                               QString::fromStdString("unix:path=" + folder_.file("runtime/bus")));
            environment.remove("PIPEWIRE_REMOTE");
        }
        return environment;
    }

    // The null sink, and the graph's clock at its rate, so that nothing is resampled.
    void writePipeWireConfig() {
        const auto value = [this](const char* name, const char* otherwise) {
            std::smatch found;
            return std::regex_search(sink_, found, std::regex(std::string(name) + "=(\\d+)"))
                       ? found[1].str()
                       : std::string(otherwise);
        };
        const std::string rate = value("rate", "48000");
        const std::string channels = value("channels", "2");
        const std::string positions = channels == "1" ? "MONO" : channels == "2" ? "FL FR" : "";
        const std::string config =
            "context.properties = {\n"
            "    default.clock.rate = " +
            rate + "\n    default.clock.allowed-rates = [ " + rate +
            " ]\n}\n"
            "context.objects = [\n"
            "    { factory = adapter args = {\n"
            "        factory.name = support.null-audio-sink\n"
            "        node.name = \"null\"\n"
            "        media.class = Audio/Sink\n"
            "        audio.format = F32\n"
            "        audio.rate = " +
            rate + "\n        audio.channels = " + channels + "\n        audio.position = [ " +
            positions +
            " ]\n"
            "        monitor.channel-volumes = true\n"
            "        object.linger = true\n"
            "    } }\n"
            "]\n";
        const std::filesystem::path folder = folder_.path() / "config/pipewire/pipewire.conf.d";
        std::filesystem::create_directories(folder);
        writeWholeFile((folder / "null-sink.conf").string(),
                       std::vector<char>(config.begin(), config.end()));
    }

    std::string defaultSink() const {
        QProcess pactl;
        QProcessEnvironment client = environment();
        client.insert("PULSE_SERVER", QString::fromStdString(server()));
        client.insert("PULSE_CLIENTCONFIG", QString::fromStdString(clientConfig_));
        pactl.setProcessEnvironment(client);
        pactl.start(QStandardPaths::findExecutable(QStringLiteral("pactl")), {"get-default-sink"});
        if (!pactl.waitForFinished(5000)) {
            pactl.kill();
            pactl.waitForFinished();
            return {};
        }
        return pactl.readAllStandardOutput().trimmed().toStdString();
    }

    template <typename Ready>
    bool waitFor(const QDeadlineTimer& deadline, Ready ready) {
        while (!ready()) {
            for (const auto& process : processes_)
                if (process->state() == QProcess::NotRunning) return false;
            if (deadline.hasExpired()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    void signal(int number) {
        // The server the player speaks to: PulseAudio, or PipeWire's Pulse server (the last).
        if (!processes_.empty() && processes_.back()->state() != QProcess::NotRunning)
            ::kill(static_cast<pid_t>(processes_.back()->processId()), number);
    }

    static bool takesConnections(const std::string& path) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        const bool connected =
            ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return connected;
    }

    std::string sink_;
    SoundServerKind kind_;
    TempFolder folder_;
    std::string socket_ = kind_ == SoundServerKind::PulseAudio
                              ? folder_.file("native")
                              : folder_.file("runtime/pulse/native");
    std::string clientConfig_ = folder_.file("client.conf");
    std::vector<std::unique_ptr<QProcess>> processes_;
};
