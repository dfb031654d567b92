#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/media/device_mode.h"
#include "platform/media/player_buttons.h"
#include "platform/media/sound_output.h"

namespace kesh {

// The player without its buttons: it holds the output with its one sound, decides what a press
// means (the press table), keeps automatic rewind and the notify flag, and takes the output's
// end notices on its own thread. The player control is a view of it; anything else (the
// position readout, a test) can drive it and listen to it alike.
class PlayerEngine : public QObject {
    Q_OBJECT
public:
    // Makes the output the engine plays through, given where its end notices go.
    using OutputMaker = std::function<std::unique_ptr<SoundOutput>(SoundOutput::EndNotice)>;

    // Plays through SDL's audio output.
    explicit PlayerEngine(QObject* parent = nullptr);
    PlayerEngine(const OutputMaker& makeOutput, QObject* parent = nullptr);
    ~PlayerEngine() override;

    // The file to open, byte for byte as the system names it: a folder name that is no valid
    // UTF-8 has no QString that names it.
    void setFileName(std::string path) { fileName_ = std::move(path); }
    const std::string& filePath() const { return fileName_; }
    // Opens the named file, closing a still-open sound first. Throws EMCIDeviceError.
    void open();
    // Closes the open sound and releases its file; does nothing when none is open.
    void closeSound();
    // Asks for a completion notice of the next command sent to the output.
    void setNotify(bool notify) { notify_ = notify; }

    // What a press of the button does; throws "No MCI device open" when no sound is open, and
    // EMCIDeviceError with the output's text when an output that went away cannot be opened
    // again (failed() says so first).
    void press(PlayerButton button);

    // Moves the position to `frame` (within the sound): a playing sound goes on from there at
    // once, a paused or stopped one starts there at the next Play. Nothing when no sound is open.
    void moveTo(std::int64_t frame);
    // The playing volume in percent, 0 to 100, for the engine's life; 100 plays the samples as
    // they are. Files are never changed.
    void setVolume(int percent);
    int volume() const { return volume_; }

    DeviceMode mode() const { return output_->mode(); }
    // In milliseconds.
    qint64 position() const;
    qint64 length() const;
    // In frames, and the frames a second; 0 while no sound is open.
    std::int64_t positionFrames() const { return output_->positionFrames(); }
    std::int64_t lengthFrames() const { return output_->lengthFrames(); }
    int sampleRate() const { return output_->sampleRate(); }

signals:
    // A sound was opened: filePath()'s.
    void opened();
    // The volume changed to `percent`.
    void volumeChanged(int percent);
    // The sound was opened, closed, played, paused, stopped or ended.
    void modeChanged(DeviceMode mode);
    // A notice arrived: the sound played to its end (or its output went away), or a command
    // sent with the notify flag completed. modeChanged() has already told the new mode.
    void notified();
    // The position moved other than by playing: the sound was opened, closed, started again or
    // moved.
    void positionChanged(qint64 positionMs);
    // The output went away under the sound, which ended there.
    void outputLost();
    // A command failed with this text; the exception that carries it follows.
    void failed(const QString& text);

private slots:
    // Takes the end notices the output left and acts on each, in order.
    void deliverEndNotices();

private:
    template <typename Command>
    void reportingFailure(Command&& command);
    void commandSent();
    void soundEnded(unsigned generation);
    void noticeArrived();
    qint64 toMs(std::int64_t frames) const;

    std::mutex endNoticesLock_;
    std::vector<unsigned> endNotices_;
    std::unique_ptr<SoundOutput> output_;
    std::string fileName_;
    bool notify_ = false;
    int volume_ = 100;
};

}  // namespace kesh
