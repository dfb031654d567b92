#pragma once

namespace kesh {

// Holds SDL's audio subsystem initialised for its lifetime; SDL counts the holders. Throws
// EMCIDeviceError with SDL's text when no audio driver can be started.
class SdlAudioSubsystem {
public:
    SdlAudioSubsystem();
    ~SdlAudioSubsystem();
    SdlAudioSubsystem(const SdlAudioSubsystem&) = delete;
    SdlAudioSubsystem& operator=(const SdlAudioSubsystem&) = delete;
};

}  // namespace kesh
