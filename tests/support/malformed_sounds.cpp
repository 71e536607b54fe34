/*
 * Builds sound files as byte strings for tests: valid ones, oddly written ones and broken ones.
 * Small writers append text and numbers, then the chunk builders wrap them, little-endian for RIFF
 * and big-endian for MIDI, and whole files are joined from those pieces. Sizes and counts can be
 * stated apart from what is really written, which is how a header is made to lie. Encoded wave
 * formats come from libsndfile instead, by way of a temporary file. The two tables pair a content
 * with the reason for refusing it, empty where it is to be accepted. Fixed seeds and formulas keep
 * the bytes equal from run to run.
 */
#include "malformed_sounds.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numbers>
#include <random>
#include <sndfile.h>
#include <unistd.h>

namespace testing_support {
namespace {

// Appends without the terminating zero. The length comes from strlen, so a text with a zero byte
// inside would be cut there.
void put(Bytes& b, const char* text)
{
    b.insert(b.end(), text, text + std::strlen(text));
}
// Appends the low n bytes of v, lowest first, and drops the rest: 0x1234 in 2 bytes becomes 34 12.
// RIFF numbers are stored this way.
void le(Bytes& b, std::uint64_t v, int n)
{
    for (int i = 0; i < n; ++i)
        b.push_back(std::uint8_t(v >> (8 * i)));
}
// The same with the highest byte first, as MIDI files store numbers: 480 in 2 bytes becomes 01 e0.
void be(Bytes& b, std::uint64_t v, int n)
{
    for (int i = n - 1; i >= 0; --i)
        b.push_back(std::uint8_t(v >> (8 * i)));
}
Bytes text(const char* t)
{
    Bytes b;
    put(b, t);
    return b;
}
// The reasons expected of random contents in the tables hold for these very bytes, so a changed
// seed or length may call for another reason.
Bytes random(std::size_t n, unsigned seed)
{
    std::mt19937 r(seed); // its output is the same everywhere
    Bytes b(n);
    for (auto& c : b)
        c = std::uint8_t(r());
    return b;
}

// A RIFF chunk, padded to an even size; `size` overrides the stated size.
Bytes chunk(const char* id, const Bytes& body, std::int64_t size = -1)
{
    Bytes b;
    put(b, id);
    // The stated size leaves out the padding byte: a body of 5 bytes states 5 and takes 8 + 5 + 1
    // = 14 bytes in the file. An overriding size changes only this number, never the body or its
    // padding.
    le(b, size < 0 ? body.size() : std::uint64_t(size), 4);
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() & 1)
        b.push_back(0);
    return b;
}
Bytes riff(const char* form, const Bytes& chunks)
{
    Bytes b;
    put(b, "RIFF");
    // The size counts the form name and the chunks, but not "RIFF" and the size itself.
    le(b, 4 + chunks.size(), 4);
    put(b, form);
    b.insert(b.end(), chunks.begin(), chunks.end());
    return b;
}

// Describes 16-bit mono PCM unless told otherwise. Callers name just the fields they change, and
// must name them in the order declared here.
struct Fmt {
    std::uint16_t format = 1, channels = 1;
    std::uint32_t rate = 22050;
    std::uint16_t bits = 16;
    // Zero counts as given, so that a block size of 0 can be written on purpose.
    int align = -1; // derived unless given
};
Bytes fmt(Fmt f)
{
    // Whole bytes for one frame: 2 channels of 32 bits give 8, while 1 channel of 7 bits gives 0,
    // since the division rounds down.
    const std::uint32_t align = f.align >= 0 ? std::uint32_t(f.align) : f.channels * f.bits / 8u;
    Bytes body;
    le(body, f.format, 2);
    le(body, f.channels, 2);
    le(body, f.rate, 4);
    // Only the low 32 bits are kept: a rate of 0xffffffff with blocks of 2 bytes is written as
    // 0xfffffffe.
    le(body, std::uint64_t(f.rate) * align, 4);
    le(body, align, 2);
    le(body, f.bits, 2);
    // The body is 16 bytes for every format tag, so compressed and extensible formats go without
    // the extra fields they normally carry.
    return chunk("fmt ", body);
}
// 37 is odd, so the low byte runs through all 256 values before it repeats: 0, 37, 74 and so on,
// with 259 stored as 3.
Bytes samples(std::size_t n)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = std::uint8_t(i * 37);
    return b;
}
// The length is in bytes, not frames: 400 bytes are 200 frames of the default format, about 9 ms.
Bytes wave(Fmt f, std::size_t dataBytes = 400)
{
    return riff("WAVE", cat({fmt(f), chunk("data", samples(dataBytes))}));
}

// A MIDI file: the header, then each track's events in an MTrk chunk.
Bytes midiHeader(std::uint16_t format, std::uint16_t tracks, std::uint16_t division = 480, std::uint32_t size = 6)
{
    Bytes b;
    put(b, "MThd");
    // Only the number changes with `size`; 6 bytes always follow. A caller that states more has to
    // append the difference itself.
    be(b, size, 4);
    be(b, format, 2);
    be(b, tracks, 2);
    be(b, division, 2);
    return b;
}
// Unlike a RIFF chunk, a MIDI chunk is not padded to an even size. Another id makes a chunk that a
// reader should skip.
Bytes track(const Bytes& events, std::int64_t size = -1, const char* id = "MTrk")
{
    Bytes b;
    put(b, id);
    be(b, size < 0 ? events.size() : std::uint64_t(size), 4);
    b.insert(b.end(), events.begin(), events.end());
    return b;
}
// A delta time of 0, then the meta event that closes a track.
const Bytes EndOfTrack{0x00, 0xff, 0x2f, 0x00};
// Key 60 goes on at once and off after 0x83 0x60, which is 3 * 128 + 96 = 480 ticks: one quarter
// note at the default division.
const Bytes OneNote{0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0};
Bytes midi(const Bytes& events)
{
    return cat({midiHeader(0, 1), track(events)});
}

} // namespace

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes b;
    for (const Bytes& p : parts)
        b.insert(b.end(), p.begin(), p.end());
    return b;
}

// Writes the delta time as a MIDI variable-length number, built from its last byte forwards: 7
// bits a byte, with the top bit set on all but the last. For 480 the last byte is 0x60, then 480
// >> 7 = 3 goes before it as 0x83. Zero still gives one byte. From 2^28 ticks on it would take
// five bytes, more than a MIDI file allows.
Bytes afterTicks(std::uint32_t ticks, Bytes event)
{
    Bytes b{std::uint8_t(ticks & 0x7f)};
    while (ticks >>= 7)
        b.insert(b.begin(), std::uint8_t(0x80 | (ticks & 0x7f)));
    b.insert(b.end(), event.begin(), event.end());
    return b;
}

Bytes validWave(int ms, std::uint32_t rate)
{
    // Divides before doubling, so the data ends on a whole 16-bit frame: 1 ms at 22050 Hz gives 22
    // frames, 44 bytes.
    return wave({.rate = rate}, std::size_t(rate) * std::size_t(ms) / 1000 * 2);
}

Bytes validMidi()
{
    return midi(cat({OneNote, EndOfTrack}));
}

// Encodes interleaved samples with libsndfile, aborting the test program when the file cannot be
// made. `frames`, if given, receives the length read back from the finished file.
Bytes sndfileWave(int format, int channels, int rate, const std::vector<float>& samples, std::int64_t* frames)
{
    char path[] = "/tmp/kvarnbol-wave-XXXXXX";
    // Creates the file under a name of its own, so that tests running side by side do not share
    // it. The descriptor is not needed, as libsndfile opens the path again.
    const int fd = ::mkstemp(path);
    if (fd < 0)
        std::abort();
    ::close(fd);
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path, SFM_WRITE, &info);
    if (!f)
        std::abort();
    // Counts frames, not single samples, hence the division by the channels.
    sf_writef_float(f, samples.data(), sf_count_t(samples.size()) / channels);
    // Closing completes the header and writes out what is buffered, so it has to come before the
    // file is read.
    sf_close(f);
    // Block codecs such as ADPCM fill up their last block, so the file can hold more frames than
    // were passed in. Should it not open again, the count stays 0.
    SF_INFO written{};
    if (SNDFILE* r = sf_open(path, SFM_READ, &written))
        sf_close(r);
    if (frames)
        *frames = written.frames;
    std::ifstream in(path, std::ios::binary);
    // The content is copied out before the file is removed.
    Bytes bytes(std::istreambuf_iterator<char>(in), {});
    ::unlink(path);
    return bytes;
}

std::vector<float> sine(double amplitude, double hz, int rate, int frames, int channels)
{
    std::vector<float> s(std::size_t(frames) * std::size_t(channels));
    // The integer division turns a sample's index into its frame, so all channels of a frame get
    // the same value: in stereo, samples 4 and 5 both belong to frame 2.
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = float(amplitude * std::sin(double(i / std::size_t(channels)) * hz * 2 * std::numbers::pi / rate));
    return s;
}

// Each entry holds a track's events without the end-of-track event, which is added here. The
// header's track count follows from the list.
Bytes midiFile(std::uint16_t format, std::uint16_t division, const std::vector<Bytes>& tracks)
{
    Bytes b = midiHeader(format, std::uint16_t(tracks.size()), division);
    for (const Bytes& events : tracks)
        b = cat({b, track(cat({events, EndOfTrack}))});
    return b;
}

Bytes rmidFile(const Bytes& midi)
{
    return riff("RMID", chunk("data", midi));
}

std::vector<WaveFormat> waveFormats()
{
    const std::pair<const char*, int> formats[] = {
        {"PCM 8 bits", SF_FORMAT_WAV | SF_FORMAT_PCM_U8},
        {"PCM 16 bits", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"PCM 24 bits", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
        {"PCM 32 bits", SF_FORMAT_WAV | SF_FORMAT_PCM_32},
        {"float", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {"double", SF_FORMAT_WAV | SF_FORMAT_DOUBLE},
        {"extensible, PCM 16 bits", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16},
        {"extensible, float", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT},
        {"µ-law", SF_FORMAT_WAV | SF_FORMAT_ULAW},
        {"A-law", SF_FORMAT_WAV | SF_FORMAT_ALAW},
        {"IMA ADPCM", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM},
        {"MS ADPCM", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM},
    };
    constexpr int Rate = 22050;
    constexpr double Amplitude = 0.37;
    std::vector<WaveFormat> all;
    // One second of a 440 Hz tone for each format, in mono and in stereo.
    for (const auto& [label, format] : formats)
        for (int channels : {1, 2}) {
            // Filled by the call below, which therefore stands in a statement of its own before
            // the length in milliseconds is worked out.
            std::int64_t frames = 0;
            Bytes bytes = sndfileWave(format, channels, Rate, sine(Amplitude, 440, Rate, Rate, channels), &frames);
            all.push_back({std::string(label) + (channels == 1 ? ", mono" : ", stereo"), std::move(bytes),
                           frames * 1000 / Rate, Amplitude});
        }
    return all;
}

// An entry holds a label, the content and the expected reason. A last `true` stands where the
// reason names a limit, such as a length or a number of channels, and not damage.
std::vector<MalformedSound> malformedWaves()
{
    // 20,000 empty chunks of 8 bytes each, 160,000 bytes to step over before the format.
    Bytes manyChunks;
    for (int i = 0; i < 20'000; ++i)
        manyChunks.insert(manyChunks.end(), {'j', 'u', 'n', 'k', 0, 0, 0, 0});
    Bytes aiff = text("FORM");
    // 30 = 4 for "AIFF", 8 for the head of the COMM chunk and 18 for its body, which is left at
    // zero.
    be(aiff, 30, 4);
    put(aiff, "AIFFCOMM");
    be(aiff, 18, 4);
    aiff = cat({aiff, Bytes(18, 0)});
    Bytes voc = text("Creative Voice File\x1a");
    // The header's length, 0x001a = 26, covers the 20 bytes of text and these 6; version 1.10 and
    // its check number 0x1129 follow.
    voc = cat({voc, Bytes{0x1a, 0x00, 0x0a, 0x01, 0x29, 0x11}, random(100, 3)});

    return {
        {"valid", validWave(), ""},
        {"24 bits", wave({.bits = 24}, 600), ""},
        {"32 bits, stereo, 8 kHz", wave({.channels = 2, .rate = 8000, .bits = 32}, 800), ""},
        {"odd-sized chunk before the format",
         riff("WAVE", cat({chunk("LIST", samples(5)), fmt({}), chunk("data", samples(400))})), ""},
        {"empty", {}, "it is empty"},
        {"3 bytes", text("RIF"), "no RIFF/WAVE header"},
        {"RIFF only", riff("WAVE", {}), "No 'data' chunk marker."},
        {"no format chunk", riff("WAVE", chunk("data", samples(400))), "No 'data' chunk marker."},
        {"no data chunk", riff("WAVE", fmt({})), "No 'data' chunk marker."},
        {"format after data", riff("WAVE", cat({chunk("data", samples(400)), fmt({})})), "No 'data' chunk marker."},
        {"two format chunks", riff("WAVE", cat({fmt({}), fmt({.bits = 8}), chunk("data", samples(400))})),
         "No 'data' chunk marker."},
        {"short format chunk", riff("WAVE", cat({chunk("fmt ", Bytes(12, 1)), chunk("data", samples(400))})),
         "Short 'fmt ' chunk."},
        {"data length 0", wave({}, 0), "no sound data"},
        {"data length far beyond the file", riff("WAVE", cat({fmt({}), chunk("data", samples(400), 0x7ffffff0)})), ""},
        {"RIFF length short of the data",
         [] {
             Bytes b = wave({});
             // The true size is 436: 4 for "WAVE", 24 for the format chunk and 408 for the data
             // chunk. Stating 40 ends the RIFF 4 bytes into the samples, and the wave must still
             // be accepted.
             b[4] = 40;
             // 436 is 0x1b4, so the second byte has to be cleared too.
             b[5] = b[6] = b[7] = 0;
             return b;
         }(),
         ""},
        {"20,000 chunks", riff("WAVE", cat({manyChunks, fmt({}), chunk("data", samples(400))})),
         "No 'data' chunk marker."},
        {"channels 0", wave({.channels = 0}), "Channel count is zero."},
        {"channels 255", wave({.channels = 255}), "no sound data"},
        {"rate 0", wave({.rate = 0}), "Internal error : SF_INFO struct incomplete."},
        {"rate 1", wave({.rate = 1}), "its sample rate is 1 Hz; an effect's may be 1000 to 384000 Hz", true},
        {"rate 2^32-1", wave({.rate = 0xffffffff}), "Internal error : SF_INFO struct incomplete."},
        {"bits 0", wave({.bits = 0}), "File contains data in an unimplemented format."},
        {"bits 7", wave({.bits = 7}), ""},
        {"bits 64", wave({.bits = 64}), "File contains data in an unimplemented format."},
        {"block size not of the format", wave({.align = 4}), ""},
        {"float samples", wave({.format = 3, .bits = 32}), ""},
        {"extensible format", wave({.format = 0xfffe}), "File contains data in an unimplemented format."},
        {"unknown format tag", wave({.format = 0x1234}), "Malformed 'fmt ' chunk."},
        {"MS ADPCM, block size 0", wave({.format = 2, .bits = 4, .align = 0}), "Malformed 'fmt ' chunk."},
        {"IMA ADPCM, block size 65535", wave({.format = 0x11, .bits = 4, .align = 65535}), "Malformed 'fmt ' chunk."},
        {"61 seconds", wave({.rate = 8000, .bits = 8}, 61 * 8000), ""},
        {"10 minutes", wave({.rate = 1000, .bits = 8}, 600 * 1000),
         // 24 MiB for 1,000 bytes of file and 176,400 of sound a second: 141.86 s
         "it lasts 600 s; an effect of its format may last at most 141.8 s", true},
        {"9 channels", sndfileWave(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 9, 22050, sine(0.5, 440, 22050, 2205, 9)),
         "it has 9 channels; an effect may have at most 8", true},
        {"258 channels", sndfileWave(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 258, 22050, sine(0.5, 440, 22050, 2205, 258)),
         "it has 258 channels; an effect may have at most 8", true},
        {"Ogg content", cat({text("OggS"), random(200, 1)}), "it is an Ogg file"},
        {"ID3 content", cat({text("ID3\x03"), random(200, 2)}), "it is an MP3 file"},
        {"FLAC content", cat({text("fLaC"), random(200, 4)}), "it is a FLAC file"},
        {"AIFF content", aiff, "it is an AIFF file"},
        {"VOC content", voc, "it is a VOC file"},
        {"MIDI content", validMidi(), "it is a MIDI file"},
        {"random content", random(4096, 5), "no RIFF/WAVE header"},
        {"text content", text("This is not a sound, only words in a file.\n"), "it is text"},
    };
}

std::vector<MalformedSound> malformedMidis()
{
    const Bytes good = cat({OneNote, EndOfTrack});
    // Sets 0x07a120 = 500,000 microseconds a quarter note, which is also the default tempo. It
    // closes its track itself.
    const Bytes tempo{0x00, 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20, 0x00, 0xff, 0x2f, 0x00};
    // The largest count the 16-bit field can hold, with all those tracks really present. They are
    // appended in place, as `cat` would copy the whole file for each one.
    Bytes manyTracks = midiHeader(1, 65535);
    const Bytes emptyTrack = track(EndOfTrack);
    for (int i = 0; i < 65535; ++i)
        manyTracks.insert(manyTracks.end(), emptyTrack.begin(), emptyTrack.end());
    // FluidSynth plays the notes of the last of 127 tracks, and nothing of 128; format 2
    // patterns are played as one track.
    const auto tracks = [&](std::uint16_t format, int n) {
        // n - 1 empty tracks, then the one with the note: a player that gives up before the last
        // track plays nothing.
        Bytes b = midiHeader(format, std::uint16_t(n));
        for (int i = 1; i < n; ++i)
            b = cat({b, emptyTrack});
        return cat({b, track(good)});
    };
    Bytes truncated = validMidi();
    // Removes 3 bytes of the end-of-track event while the track still states its 13 bytes, so the
    // chunk reaches past the end of the file.
    truncated.resize(truncated.size() - 3);
    Bytes rmid = riff("RMID", chunk("data", validMidi()));

    // Valid files that FluidSynth's own reader refuses or plays as silence: the reader
    // rewrites them into its plain form.
    const Bytes escape{0x00, 0xf7, 0x02, 0xf8, 0xfa};                              // an escape event
    const Bytes split{0x00, 0xf0, 0x02, 0x41, 0x10, 0x00, 0xf7, 0x02, 0x11, 0xf7}; // a sysex in two parts
    // The final 60, 0 has no status byte. It must be read under the 0x90 from before the text
    // event, as a note-on of velocity 0, which ends the note.
    const Bytes running{0x00, 0x90, 60, 100, 0x00, 0xff, 0x01, 0x01, 'x', 0x83, 0x60, 60, 0};
    // The byte added here makes up the stated 7, so the track starts where the header says it
    // ends. The next header does the same with 6 + 94 = 100.
    Bytes header7 = cat({midiHeader(0, 1, 480, 7), Bytes{0}, track(good)});
    Bytes header100 = cat({midiHeader(0, 1, 480, 100), Bytes(94, 0), track(good)});

    // Two entries worked out: division 0xe728 means 25 frames a second of 40 ticks, so the note
    // lasts 0.48 s. In "61 minutes" the delta 0x81 0xd6 0xba 0x00 is 3,513,600 ticks, 7,320
    // quarter notes of half a second, or 3,660 s.
    return {
        {"valid", validMidi(), ""},
        {"format 1, a tempo track and a note track", cat({midiHeader(1, 2), track(tempo), track(good)}), ""},
        {"unknown chunk between the tracks",
         cat({midiHeader(1, 2), track(tempo), track(samples(3), -1, "XFIH"), track(good)}), ""},
        {"header length 7", header7, ""},
        {"header length 100", header100, ""},
        {"escape event", midi(cat({escape, OneNote, EndOfTrack})), ""},
        {"split system exclusive message", midi(cat({split, OneNote, EndOfTrack})), ""},
        {"running status after a meta event", midi(cat({running, EndOfTrack})), ""},
        {"SMPTE division", cat({midiHeader(0, 1, 0xe728), track(cat({OneNote, EndOfTrack}))}), ""},
        {"format 2, two patterns", cat({midiHeader(2, 2), track(good), track(good)}), ""},
        {"format 0 with two tracks", cat({midiHeader(0, 2), track(good), track(good)}), ""},
        {"track without its end", midi(OneNote), ""},
        {"127 tracks", tracks(1, 127), ""},
        {"format 2, 128 patterns", tracks(2, 128), ""},
        {"a note that never ends",
         midi(cat({{0x00, 0x90, 60, 100, 0x83, 0x60, 0x90, 64, 100, 0x00, 0x80, 60, 0}, EndOfTrack})), ""},
        {"broken tempo", midi(cat({{0x00, 0xff, 0x51, 0x02, 0x07, 0xa1}, OneNote, EndOfTrack})), ""},
        {"RIFF-wrapped", rmid, ""},
        {"empty", {}, "it is empty"},
        {"header only", midiHeader(0, 1), "fewer tracks than the header says"},
        {"header length 0", cat({midiHeader(0, 1, 480, 0), track(good)}), "damaged header"},
        {"header length 2^32-1", cat({midiHeader(0, 1, 480, 0xffffffff), track(good)}), "damaged header"},
        {"format 7", cat({midiHeader(7, 1), track(good)}), "format 7 is not a MIDI file format (0, 1 or 2)"},
        {"zero tracks", midiHeader(1, 0), "no tracks"},
        {"128 tracks", tracks(1, 128), "it has 128 tracks; music may have at most 127", true},
        {"65,535 tracks", manyTracks, "it has 65535 tracks; music may have at most 127", true},
        {"division 0", cat({midiHeader(0, 1, 0), track(good)}), "no time division"},
        {"SMPTE division of 7 frames a second", cat({midiHeader(0, 1, 0xf928), track(good)}),
         "a broken SMPTE time division"},
        {"track length beyond the file", cat({midiHeader(0, 1), track(good, 0x7ffffff0)}),
         "a chunk runs past the end of the file"},
        {"event cut off by the end of its track", midi({0x00, 0x90, 60}), "a track runs past its chunk"},
        {"data before any status", midi(cat({{0x00, 60, 100}, EndOfTrack})), "data without a status byte"},
        {"status byte inside a message", midi(cat({{0x00, 0x90, 0x80, 100}, EndOfTrack})), "a broken channel message"},
        {"system message inside a track", midi(cat({{0x00, 0xf8}, EndOfTrack})),
         "a system message inside a track, which a MIDI file cannot hold"},
        {"number of five bytes", midi(cat({{0xff, 0xff, 0xff, 0xff, 0x7f}, EndOfTrack})), "a number is too long"},
        {"huge meta length", midi(cat({{0x00, 0xff, 0x01, 0xff, 0xff, 0xff, 0x7f, 'x'}, EndOfTrack})),
         "a track runs past its chunk"},
        {"huge sysex length", midi(cat({{0x00, 0xf0, 0xff, 0xff, 0xff, 0x7f, 0x01}, EndOfTrack})),
         "a track runs past its chunk"},
        {"truncated", truncated, "a chunk runs past the end of the file"},
        {"random after the header", cat({midiHeader(1, 3), random(4096, 6)}), "a chunk runs past the end of the file"},
        {"random inside a track", cat({midiHeader(0, 1), track(random(4096, 7))}),
         "a system message inside a track, which a MIDI file cannot hold"},
        {"RIFF MIDI file without its data", riff("RMID", chunk("LIST", samples(4))),
         "a RIFF MIDI file without its data chunk"},
        {"wave content", validWave(), "it is a wave file"},
        {"61 minutes", midi(cat({{0x00, 0x90, 60, 100, 0x81, 0xd6, 0xba, 0x00, 0x80, 60, 0}, EndOfTrack})),
         "it lasts 61 minutes; music may last at most 60 minutes", true},
    };
}

// Writes a file that starts like a SoundFont and then breaks off, replacing what was at the path.
// The stream is a temporary, so the file is closed when this returns.
void writeBrokenSoundFont(const std::filesystem::path& path)
{
    // The RIFF size states 64 bytes but 48 follow, and the text after "ifil" falls where that
    // chunk's size belongs.
    static constexpr char bytes[] = "RIFF\x40\0\0\0sfbkLIST\x10\0\0\0INFOifil, but nothing of it is right";
    // The length comes from sizeof, as the content has zero bytes inside; the 1 taken off is the
    // literal's own terminator.
    std::ofstream(path, std::ios::binary).write(bytes, sizeof bytes - 1);
}

} // namespace testing_support
