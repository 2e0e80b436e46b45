// Audio output through the Windows waveform device.
#include "frontend/audio.h"

#include <cinttypes>
#include <cstdio>
#include <string>
#include <cstring>

// ---- pure parts ----

int32_t audio_decimator_add(audio_decimator* d, int16_t left, int16_t right, uint32_t out_rate,
                            uint32_t in_rate) {
    // The current frame joins the sums before the phase test, so the frame that makes an output
    // due is part of its mean.
    d->sum[0] += left;
    d->sum[1] += right;
    d->samples += 1;
    // At 48,000 out and 223,721 in, the phase reaches 240,000 on the fifth input frame and 16,279
    // is carried over; later groups take five frames, then four, which keeps the average rate
    // exact. A single subtraction per input frame suffices only while out_rate does not exceed
    // in_rate.
    d->phase += out_rate;
    if (d->phase < in_rate) return 0;
    d->phase -= in_rate;
    return 1;
}

void audio_decimator_output(audio_decimator* d, int32_t volume, int32_t mono, int16_t out[2]) {
    int64_t l = d->samples != 0 ? d->sum[0] / static_cast<int64_t>(d->samples) : 0;
    int64_t r = d->samples != 0 ? d->sum[1] / static_cast<int64_t>(d->samples) : 0;
    if (mono != 0) {
        l = (l + r) / 2;
        r = l;
    }
    // Means of 16-bit samples fit 16 bits, so the product fits 32 bits for volumes up to 100.
    int32_t vl = static_cast<int32_t>(l) * volume / 100;
    int32_t vr = static_cast<int32_t>(r) * volume / 100;
    // Going through unsigned keeps the low 16 bits without a signed overflow; for volumes from 0
    // to 100 the value already fits and is unchanged.
    out[0] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(vl) & 0xFFFFu));
    out[1] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(vr) & 0xFFFFu));
    // Only the sums and the count are cleared. The phase holds the remainder that times the next
    // output frame and must survive.
    d->sum[0] = 0;
    d->sum[1] = 0;
    d->samples = 0;
}

// 44,100 Hz gives 882 values, 48,000 gives 960 and 96,000 gives 1,920. The result must stay within
// the 4,096 values that one ring buffer holds.
uint32_t audio_chunk_values(int32_t rate) { return 2u * static_cast<uint32_t>(rate / 100); }

uint32_t audio_prime_buffers(int32_t latency) {
    return latency == 0 ? 2u : latency == 1 ? 4u : 6u;
}

// ---- the device ----
#ifdef _WIN32

#include <windows.h>
#include <mmsystem.h>

#include "frontend/slot.h"
#include "runtime/glue.h"

uint64_t audio_output_frames;
uint64_t audio_submitted_frames;
uint64_t audio_waits;
uint8_t audio_fault;
uint8_t audio_priming;
uint32_t audio_prefill;
uint32_t audio_index;
uint32_t audio_fill;
uint32_t audio_chunk;

namespace {

// Must exceed the largest result of audio_prime_buffers (6). Otherwise the sink would wait for a
// buffer from a device that is still paused and not playing any.
constexpr int kBuffers = 8;
constexpr DWORD kBufferBytes = 8192;  // 2,048 stereo frames

// Null means closed; the other functions test this handle, not a separate flag.
HWAVEOUT audio_device;
// Auto-reset event that the device signals when it finishes a buffer; it wakes the waits in the
// sink and the self-test.
HANDLE audio_event;
WAVEHDR audio_headers[kBuffers];
int16_t audio_buffers[kBuffers][kBufferBytes / 2];
audio_decimator audio_dec;

const wchar_t kTextRefused[] =
    L"A saída de áudio não aceitou a configuração. Escolha outro dispositivo ou frequência em "
    L"Configurações > Áudio.";
const wchar_t kTextPrepare[] = L"Não foi possível preparar a saída de áudio.";

preferences s_defaults;
bool s_defaults_ready = false;
const preferences* s_settings = nullptr;
const int32_t s_zero = 0;
// These two pointers are never null, so they are dereferenced without a check; s_zero stands for
// "not running" and "not paused".
const int32_t* s_running = &s_zero;
const int32_t* s_paused = &s_zero;
void (*s_notify)(const wchar_t*) = nullptr;

const preferences& settings() {
    if (s_settings != nullptr) return *s_settings;
    if (!s_defaults_ready) {
        // Zeroing also leaves the device name empty, which selects the system's default device,
        // and leaves mute and mono off.
        std::memset(&s_defaults, 0, sizeof s_defaults);
        s_defaults.volume = 100;
        s_defaults.sample_rate = 48000;
        s_defaults.latency = 1;
        s_defaults_ready = true;
    }
    return s_defaults;
}

void notify(const wchar_t* text) {
    if (s_notify != nullptr) s_notify(text);
}

// One line in runtime.log per failure of the output, with the system's reason.
void log_failure(const char* what, MMRESULT code) {
    wchar_t text[MAXERRORLENGTH] = L"";
    if (waveOutGetErrorTextW(code, text, MAXERRORLENGTH) != MMSYSERR_NOERROR) text[0] = 0;
    std::fprintf(stderr, "[audio] %s: %s (waveOut error %u)\n", what, slot_utf8(text[0] ? text : L"unknown error").c_str(),
                 static_cast<unsigned>(code));
    std::fflush(stderr);
}

bool in_queue(const WAVEHDR& h) {
    // The device changes dwFlags while the program waits, so the volatile read makes the compiler
    // fetch it anew on each pass of a polling loop.
    return (*static_cast<volatile const DWORD*>(&h.dwFlags) & WHDR_INQUEUE) != 0;
}

// Hands the buffer being filled to the device, as a full buffer is handed over.
bool submit_current() {
    WAVEHDR& h = audio_headers[audio_index];
    // The length is in bytes, two per value. It is set on each submission because the self-test's
    // last buffer may be shorter than a full one.
    h.dwBufferLength = audio_fill * 2;
    const MMRESULT written = waveOutWrite(audio_device, &h, sizeof h);
    if (written != MMSYSERR_NOERROR) {
        // The index and fill stay as they are after a refusal; the fault flag keeps the sink from
        // touching them until audio_open resets everything.
        audio_fault = 1;
        log_failure("the output refused a buffer; the run goes on silent", written);
        return false;
    }
    audio_submitted_frames += audio_fill / 2;
    audio_fill = 0;
    audio_index = (audio_index + 1) % kBuffers;
    if (audio_priming) {
        audio_prefill += 1;
        if (audio_prefill >= audio_prime_buffers(settings().latency)) {
            // Priming ends even while the session is paused. The device then stays paused, and
            // audio_set_paused(0) can start it because the flag is already clear.
            audio_priming = 0;
            if (*s_paused == 0) waveOutRestart(audio_device);
        }
    }
    return true;
}

}  // namespace

void audio_bind(const preferences* record, const int32_t* running, const int32_t* paused,
                void (*notify_fn)(const wchar_t* text)) {
    // The pointers are kept, not the values, so what they point to must outlive the binding;
    // changes to it are seen at the next read.
    s_settings = record;
    s_running = running != nullptr ? running : &s_zero;
    s_paused = paused != nullptr ? paused : &s_zero;
    s_notify = notify_fn;
}

int32_t audio_is_open() { return audio_device != nullptr ? 1 : 0; }

void audio_open() {
    // Expects no open device: the handle and the event are replaced here, so an earlier pair must
    // first go through audio_close.
    const preferences& cfg = settings();
    WAVEFORMATEX format;
    std::memset(&format, 0, sizeof format);
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = static_cast<DWORD>(cfg.sample_rate);
    format.nAvgBytesPerSec = static_cast<DWORD>(cfg.sample_rate) * 4;
    format.nBlockAlign = 4;
    format.wBitsPerSample = 16;
    format.cbSize = 0;

    // Stays in force when no device has exactly the saved name; with several of that name, the
    // first is taken.
    UINT id = WAVE_MAPPER;
    if (waveOutGetNumDevs() != 0 && cfg.audio_device_name[0] != 0) {
        for (UINT i = 0; i < waveOutGetNumDevs(); ++i) {
            WAVEOUTCAPSW caps;
            if (waveOutGetDevCapsW(i, &caps, sizeof caps) == MMSYSERR_NOERROR &&
                std::wcscmp(caps.szPname, cfg.audio_device_name) == 0) {
                id = i;
                break;
            }
        }
    }

    audio_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (audio_event == nullptr) {
        audio_device = nullptr;
        std::fprintf(stderr, "[audio] no event for the output: %s\n", system_error_text(GetLastError()).c_str());
        std::fflush(stderr);
        notify(kTextRefused);
        return;
    }
    HWAVEOUT device = nullptr;
    const MMRESULT opened =
        waveOutOpen(&device, id, &format, reinterpret_cast<DWORD_PTR>(audio_event), 0, CALLBACK_EVENT);
    if (opened != MMSYSERR_NOERROR) {
        audio_device = nullptr;
        // The event is released here because audio_close returns at once when audio_device is
        // null.
        CloseHandle(audio_event);
        audio_event = nullptr;
        const std::string what = "the output \"" +
                                 slot_utf8(id == WAVE_MAPPER ? L"Padrão do Windows" : cfg.audio_device_name) +
                                 "\" refused 16-bit stereo at " + std::to_string(cfg.sample_rate) + " Hz (" +
                                 std::to_string(waveOutGetNumDevs()) + " output devices)";
        log_failure(what.c_str(), opened);
        notify(kTextRefused);
        return;
    }
    audio_device = device;
    // The chunk size and the device format are fixed at open, while the sink reads sample_rate on
    // every call. A changed rate therefore needs audio_apply_settings.
    audio_chunk = audio_chunk_values(cfg.sample_rate);
    // The fault and the statistics are cleared here and not in audio_reset, so a reset during a
    // session keeps the totals.
    audio_fault = 0;
    audio_output_frames = 0;
    audio_submitted_frames = 0;
    audio_waits = 0;

    // waveOutPrepareHeader needs dwFlags to be zero, and old flags from an earlier open would
    // mislead in_queue.
    std::memset(audio_headers, 0, sizeof audio_headers);
    for (int i = 0; i < kBuffers; ++i) {
        audio_headers[i].lpData = reinterpret_cast<LPSTR>(audio_buffers[i]);
        audio_headers[i].dwBufferLength = kBufferBytes;
        const MMRESULT prepared = waveOutPrepareHeader(audio_device, &audio_headers[i], sizeof(WAVEHDR));
        if (prepared != MMSYSERR_NOERROR) {
            log_failure("a buffer of the output could not be prepared", prepared);
            // Set before closing so that the statistics line reports the fault. audio_close
            // unprepares all eight headers; for those not yet prepared that has no effect.
            audio_fault = 1;
            audio_close();
            notify(kTextPrepare);
            return;
        }
    }
    audio_reset();
}

void audio_close() {
    if (audio_device == nullptr) return;
    // Takes back all queued buffers first: a queued header cannot be unprepared, and the device
    // cannot be closed while buffers are still queued.
    waveOutReset(audio_device);
    for (int i = 0; i < kBuffers; ++i)
        waveOutUnprepareHeader(audio_device, &audio_headers[i], sizeof(WAVEHDR));
    waveOutClose(audio_device);
    audio_device = nullptr;
    if (audio_event != nullptr) CloseHandle(audio_event);
    audio_event = nullptr;
    std::fprintf(stderr, "AUDIO output=%" PRIu64 " submitted=%" PRIu64 " waits=%" PRIu64
                 " fault=%d\n",
                 audio_output_frames, audio_submitted_frames, audio_waits,
                 static_cast<int>(audio_fault));
    std::fflush(stderr);
}

void audio_reset() {
    if (audio_device != nullptr) {
        waveOutReset(audio_device);
        // Paused after the reset, so the buffers written next only queue up until submit_current
        // ends the priming.
        waveOutPause(audio_device);
    }
    audio_index = 0;
    // Drops a partly filled buffer as well as the queued ones.
    audio_fill = 0;
    audio_prefill = 0;
    audio_priming = 1;
    audio_clear_resampler();
}

void audio_clear_resampler() { std::memset(&audio_dec, 0, sizeof audio_dec); }

void audio_set_paused(int32_t paused) {
    if (audio_device == nullptr) return;
    if (paused != 0)
        waveOutPause(audio_device);
    else if (!audio_priming)
        waveOutRestart(audio_device);
}

void audio_apply_settings() {
    // Every "Concluir" closes and opens again, even with the same settings: a device that failed
    // to open before may be there now.
    audio_close();
    audio_clear_resampler();
    if (*s_running != 0) {
        audio_open();
        if (*s_paused != 0 && audio_device != nullptr) waveOutPause(audio_device);
    }
}

void audio_sink(const int16_t* frames, uint64_t count) {
    const preferences& cfg = settings();
    // Returning here also skips the wait below, so a muted or faulted output does not slow the
    // caller. Muting leaves a partly filled buffer in place for when sound returns.
    if (audio_device == nullptr || audio_fault || cfg.muted != 0) return;
    // No sound while a loaded recording is being rebuilt.
    if (movie.target_frame != 0 && glue_frame_count() < movie.target_frame) return;
    const uint32_t in_rate = static_cast<uint32_t>(glue_audio_sample_rate());
    const uint32_t out_rate = static_cast<uint32_t>(cfg.sample_rate);
    for (uint64_t i = 0; i < count; ++i) {
        if (!audio_decimator_add(&audio_dec, frames[2 * i], frames[2 * i + 1], out_rate, in_rate))
            continue;
        // Buffers are used in turn, so the one at audio_index is the oldest; if it is still
        // queued, all eight are. Once free it stays so until submitted, hence the check only at
        // its start.
        if (audio_fill == 0) {
            // A new buffer starts: wait for the device to give it back, at most a second.
            DWORD start = GetTickCount();
            while (in_queue(audio_headers[audio_index])) {
                audio_waits += 1;
                // The event may stem from another buffer, so the loop tests the flag again after
                // waking.
                WaitForSingleObject(audio_event, 10);
                // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00
                // to 0x100 is 512 ms.
                if (GetTickCount() - start > 1000) {
                    audio_fault = 1;
                    std::fprintf(stderr, "[audio] the output gave no buffer back for a second; the run goes on silent\n");
                    std::fflush(stderr);
                    return;
                }
            }
        }
        int16_t out[2];
        audio_decimator_output(&audio_dec, cfg.volume, cfg.mono, out);
        audio_buffers[audio_index][audio_fill] = out[0];
        audio_buffers[audio_index][audio_fill + 1] = out[1];
        audio_fill += 2;
        audio_output_frames += 1;
        if (audio_fill >= audio_chunk && !submit_current()) return;
    }
}

// ---- self-test ----

void audio_selftest_run(FILE* out) {
    static const int16_t silence[2048 * 2] = {};
    static const int32_t rates[3] = {44100, 48000, 96000};
    // A copy, so the rates set below never reach the bound record.
    preferences local = settings();
    local.muted = 0;
    local.latency = 1;
    const int32_t local_paused = 0;
    const preferences* saved_settings = s_settings;
    const int32_t* saved_paused = s_paused;
    s_settings = &local;
    s_paused = &local_paused;

    for (int32_t rate : rates) {
        local.sample_rate = rate;
        audio_open();
        bool opened = audio_device != nullptr;
        if (opened && !audio_fault) {
            for (int rep = 0; rep < 100 && !audio_fault; ++rep) {
                audio_sink(silence, 2048);
                if (audio_fault) break;
                // 2,048 + 1,685 = 3,733 frames per round, 373,300 in 100 rounds, with no call
                // above the sink's 2,048.
                audio_sink(silence, 1685);
            }
            // At 44,100 Hz the 73,585 output frames fill 166 buffers of 441 and leave 379; without
            // this call the submitted count would fall short.
            if (audio_fill != 0 && !audio_fault) submit_current();
        }
        // Rounds down as the decimator does, since each open starts at phase zero. The product
        // exceeds 32 bits, hence the 64-bit arithmetic.
        uint64_t expected = static_cast<uint64_t>(rate) * 373300u /
                            static_cast<uint64_t>(glue_audio_sample_rate());
        // A device that could not be opened leaves the previous rate's counters standing, so the
        // counts alone cannot decide the result.
        int pass = opened && !audio_fault && audio_output_frames == expected &&
                           audio_submitted_frames == expected
                       ? 1
                       : 0;
        if (out != nullptr)
            std::fprintf(out,
                         "rate=%d output=%" PRIu64 " submitted=%" PRIu64 " expected=%" PRIu64
                         " waits=%" PRIu64 " pass=%d\n",
                         static_cast<int>(rate), audio_output_frames, audio_submitted_frames,
                         expected, audio_waits, pass);
        if (audio_device != nullptr) {
            // Let what is queued play out, at most three seconds.
            waveOutRestart(audio_device);
            DWORD start = GetTickCount();
            for (;;) {
                bool queued = false;
                for (const WAVEHDR& h : audio_headers) queued = queued || in_queue(h);
                if (!queued || GetTickCount() - start >= 3000) break;
                WaitForSingleObject(audio_event, 10);
            }
        }
        audio_close();
    }
    // Both pointers refer to locals of this function and must be put back before it returns.
    s_settings = saved_settings;
    s_paused = saved_paused;
}

void audio_selftest(const wchar_t* path) {
    // Without a path `out` is null; the test still runs and only its result lines are left out.
    FILE* out = path != nullptr && path[0] != 0 ? slot_fopen(path, "w") : nullptr;
    audio_selftest_run(out);
    if (out != nullptr) std::fclose(out);
}

#endif
