// Writes a small pack of real sounds with readable names, for screenshots and trying the program
// out: make_demo_pack FILE.
#include <cstdio>
#include <string>

#include "tests/support/pack_builder.h"
#include "tests/support/wav_maker.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    const char* names[] = {"door_open.wav",     "door_close.wav", "footstep_stone.wav",
                           "footstep_wood.wav", "sword_draw.wav", "coin_pickup.wav",
                           "torch_light.wav",   "bell_far.wav",   "wind_loop.wav"};
    PackBuilder pack;
    int index = 0;
    for (const char* name : names) {
        pack.entry(index, name, makeWav({.seconds = 0.3 + 0.2 * index}));
        ++index;
    }
    pack.write(argv[1]);
    return 0;
}
