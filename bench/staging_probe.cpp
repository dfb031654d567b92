// The window's replacement of a line's sound without the window: the pack opened in a session
// whose program folder is the current one, the file staged for the record named as "Replace
// with…" stages it, and the change written as Ctrl+S writes it. Usage: staging_probe PACK RECORD
// FILE. For conversion_bench.sh, which measures its time and peak memory.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "pack/pack_session.h"
#include "pack/sound_staging.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: staging_probe PACK RECORD FILE\n");
        return 2;
    }
    try {
        kesh::PackSession session;
        session.setProgramFolder("./");
        session.open(argv[1]);
        const int record = std::atoi(argv[2]);
        session.changes().set(
            record, kesh::stageFile(session.pack(), record, argv[3], session.stagingFolder()));
        session.writeChanges({.path = "", .inPlace = true});
    } catch (const std::exception& error) {
        std::fprintf(stderr, "staging_probe: %s\n", error.what());
        return 1;
    }
    return 0;
}
