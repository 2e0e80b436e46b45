// Pad byte assembly and frame pacing arithmetic of the frame callback.
#include "frontend/game_session.h"

int64_t game_frame_period(int64_t frequency, double rate)
{
    return static_cast<int64_t>(static_cast<double>(frequency) / rate);
}

int64_t game_next_deadline(int64_t deadline, int64_t now, int64_t frequency, double rate)
{
    int64_t next = deadline + game_frame_period(frequency, rate);
    // For a 10 MHz counter the limit is 2,500,000 ticks: a deadline missed by 2,000,000 is kept,
    // so the next frames make up the time, while one missed by 3,000,000 becomes now.
    if (now - next > frequency / 4) next = now;
    return next;
}

uint8_t game_pad_byte(uint32_t keys_down, uint64_t reading, uint8_t pulse)
{
    uint32_t pad = keys_down & 0x7Fu;
    pad |= static_cast<uint32_t>(reading & 0x3Fu);
    pad |= static_cast<uint32_t>((reading >> 16) & 0x40u);
    if (pulse) pad |= 0x40u;
    return static_cast<uint8_t>(pad);
}
