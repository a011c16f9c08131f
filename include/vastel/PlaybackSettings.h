// The host's playback settings record, copied whole into the playback client; its layout is host contract.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vastel
{

// Nested block of the settings: texts and values the host keeps with the playback; the library only copies
// it.
struct PlaybackTextBlock
{
    std::string texts[22];
    uint32_t value704 = 0;
    uint32_t value708 = 0;
    uint64_t value712 = 0;
};

// Fields named messageN reach the player as field N of the player settings message; storedN fields are
// copied and held for the host, read by nothing in the library (N is the byte offset).
struct PlaybackSettings
{
    uint8_t stored0 = 0;
    uint8_t message2 = 0;
    uint32_t stored4 = 0;
    uint8_t stored8 = 0;
    uint8_t stored9 = 0;
    uint32_t message3 = 0;
    uint8_t message4 = 0;
    alignas(8) uint8_t block24[16] = {};
    uint8_t block40[16] = {};
    uint8_t message5 = 0;
    uint8_t message5Tail[7] = {};
    uint32_t message6 = 0;
    uint8_t message7 = 0;
    uint8_t stored69 = 0;
    uint32_t message9 = 0;
    uint8_t message10[8] = {};
    uint8_t message17 = 0;
    PlaybackTextBlock block88;
    uint64_t stored808 = 0;
    uint8_t stored816 = 0;
};

static_assert(offsetof(PlaybackTextBlock, value704) == 704 && offsetof(PlaybackTextBlock, value712) == 712 &&
              sizeof(PlaybackTextBlock) == 720);
static_assert(offsetof(PlaybackSettings, message2) == 1 && offsetof(PlaybackSettings, stored4) == 4 &&
              offsetof(PlaybackSettings, stored8) == 8 && offsetof(PlaybackSettings, stored9) == 9 &&
              offsetof(PlaybackSettings, message3) == 12 && offsetof(PlaybackSettings, message4) == 16 &&
              offsetof(PlaybackSettings, block24) == 24 && offsetof(PlaybackSettings, block40) == 40 &&
              offsetof(PlaybackSettings, message5) == 56 && offsetof(PlaybackSettings, message6) == 64 &&
              offsetof(PlaybackSettings, message7) == 68 && offsetof(PlaybackSettings, stored69) == 69 &&
              offsetof(PlaybackSettings, message9) == 72 && offsetof(PlaybackSettings, message10) == 76 &&
              offsetof(PlaybackSettings, message17) == 84 && offsetof(PlaybackSettings, block88) == 88 &&
              offsetof(PlaybackSettings, stored808) == 808 && offsetof(PlaybackSettings, stored816) == 816);

} // namespace vastel
