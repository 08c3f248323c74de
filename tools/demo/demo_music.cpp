#include "tools/demo/demo_music.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace gp58::tools {
namespace {

// ===========================================================================
// Synthesis. Every instrument is rendered in double precision and stored as
// an 8-bit sample normalised to nearly full scale; the patterns set the
// loudness. Pitched instruments hold a whole number of samples per cycle, so
// their loops join without a click, and they carry only the harmonics below
// half their sample rate.
// ===========================================================================

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2 * kPi;

using Wave = std::vector<double>;

// xorshift32: the same noise on every run.
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed) {}
  double Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_ / 2147483648.0 - 1.0;
  }

 private:
  uint32_t state_;
};

class LowPass {
 public:
  LowPass(double cutoff, double rate) : a_(1 - std::exp(-kTwoPi * cutoff / rate)) {}
  double Run(double x) { return y_ += a_ * (x - y_); }

 private:
  double a_;
  double y_ = 0;
};

class HighPass {
 public:
  HighPass(double cutoff, double rate) : low_(cutoff, rate) {}
  double Run(double x) { return x - low_.Run(x); }

 private:
  LowPass low_;
};

double MidiHz(double midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12); }

// A gentle two-pole roll-off of harmonic k above harmonic `cutoff`.
double Rolloff(int k, double cutoff) {
  const double r = k / cutoff;
  return 1 / std::sqrt(1 + r * r * r * r);
}

// A band-limited sawtooth at `phase` (in cycles): harmonics 1..maxHarmonic,
// harmonic k at 1/k, softened above `cutoff`. With oddOnly it is a square.
double Saw(double phase, int maxHarmonic, double cutoff = 1e9, bool oddOnly = false) {
  const double theta = kTwoPi * (phase - std::floor(phase));
  const double twoCos = 2 * std::cos(theta);
  double previous = 0;             // sin(0 theta)
  double current = std::sin(theta);  // sin(1 theta)
  double sum = 0;
  for (int k = 1; k <= maxHarmonic; ++k) {
    if (!oddOnly || k % 2 == 1) sum += current / k * Rolloff(k, cutoff);
    const double next = twoCos * current - previous;
    previous = current;
    current = next;
  }
  return sum * (2 / kPi);
}

// A band-limited pulse of duty cycle `width`: the difference of two saws.
double Pulse(double phase, double width, int maxHarmonic, double cutoff = 1e9) {
  return Saw(phase, maxHarmonic, cutoff) - Saw(phase - width, maxHarmonic, cutoff);
}

void FadeEdges(Wave& wave, double rate, double fadeIn, double fadeOut) {
  const size_t in = std::min(wave.size(), static_cast<size_t>(fadeIn * rate));
  const size_t out = std::min(wave.size(), static_cast<size_t>(fadeOut * rate));
  for (size_t i = 0; i < in; ++i) wave[i] *= static_cast<double>(i) / in;
  for (size_t i = 0; i < out; ++i) wave[wave.size() - 1 - i] *= static_cast<double>(i) / out;
}

// Rounds to 8 bits with the peak at 126/127 of full scale.
std::vector<int16_t> To8Bit(const Wave& wave) {
  double peak = 0;
  for (const double x : wave) peak = std::max(peak, std::abs(x));
  const double gain = peak > 0 ? 126 / peak : 0;
  std::vector<int16_t> data(wave.size());
  for (size_t i = 0; i < wave.size(); ++i) {
    data[i] = static_cast<int16_t>(std::clamp(std::lround(wave[i] * gain), -128L, 127L));
  }
  return data;
}

// A synthesized instrument and the MIDI note its C-4 sounds.
struct Sound {
  S3mInstrument instrument;
  int baseMidi = 60;
};

Sound MakeSound(std::string_view name, std::string_view fileName, const Wave& wave, uint32_t rate, int baseMidi,
                size_t loopStart = 0, size_t loopEnd = 0) {
  Sound sound;
  sound.baseMidi = baseMidi;
  S3mInstrument& instrument = sound.instrument;
  instrument.name = name;
  instrument.fileName = fileName;
  instrument.c2Speed = rate;
  instrument.data = To8Bit(wave);
  if (loopEnd > loopStart) {
    instrument.loop = true;
    instrument.loopStart = static_cast<uint32_t>(loopStart);
    instrument.loopEnd = static_cast<uint32_t>(loopEnd);
  }
  return sound;
}

// The sample rate at which `period` samples make one cycle of `midi`.
uint32_t RateFor(int midi, int period) { return static_cast<uint32_t>(std::lround(MidiHz(midi) * period)); }

// ---- drums ----------------------------------------------------------------

// A sine swept down from `startHz` to `endHz`, a noise click at its start,
// then soft-clipped for punch.
Sound Kick(std::string_view name, std::string_view file, double startHz, double endHz, double sweep, double decay,
           double click, double drive) {
  constexpr double rate = 22050;
  const double seconds = decay * 2.2;
  Wave wave(static_cast<size_t>(seconds * rate));
  Noise noise(0x1D872B41);
  LowPass clickTone(3000, rate);
  double phase = 0;
  for (size_t i = 0; i < wave.size(); ++i) {
    const double t = i / rate;
    phase += (endHz + (startHz - endHz) * std::exp(-t / sweep)) / rate;
    const double body = std::sin(kTwoPi * phase) * std::exp(-t / decay);
    const double tick = clickTone.Run(noise.Next()) * click * std::exp(-t / 0.002);
    wave[i] = std::tanh(drive * (body + tick));
  }
  FadeEdges(wave, rate, 0.0005, 0.02);
  return MakeSound(name, file, wave, static_cast<uint32_t>(rate), 60);
}

// Two damped tones under band-passed noise.
Sound Snare(std::string_view name, std::string_view file, double toneHz, double toneDecay, double noiseDecay,
            double brightness, double seconds) {
  constexpr double rate = 22050;
  Wave wave(static_cast<size_t>(seconds * rate));
  Noise noise(0x5EED0001);
  HighPass high(400, rate);
  LowPass low(brightness, rate);
  for (size_t i = 0; i < wave.size(); ++i) {
    const double t = i / rate;
    const double tone = (0.7 * std::sin(kTwoPi * toneHz * t) + 0.35 * std::sin(kTwoPi * toneHz * 1.74 * t)) *
                        std::exp(-t / toneDecay);
    const double hiss = low.Run(high.Run(noise.Next())) * std::exp(-t / noiseDecay);
    wave[i] = tone + 1.6 * hiss;
  }
  FadeEdges(wave, rate, 0.0005, 0.03);
  return MakeSound(name, file, wave, static_cast<uint32_t>(rate), 60);
}

// Metallic cymbal noise: six detuned square waves plus white noise, high-
// passed, under an envelope that rises over `attack` and decays with `decay`.
Sound Cymbal(std::string_view name, std::string_view file, double attack, double decay, double seconds,
             double cutoff, uint32_t seed) {
  constexpr double rate = 32000;
  constexpr std::array<double, 6> kPartials = {317.0, 465.1, 536.7, 761.3, 790.2, 1163.4};
  Wave wave(static_cast<size_t>(seconds * rate));
  Noise noise(seed);
  HighPass high1(cutoff, rate);
  HighPass high2(cutoff, rate);
  for (size_t i = 0; i < wave.size(); ++i) {
    const double t = i / rate;
    double metal = 0;
    for (const double f : kPartials) metal += std::sin(kTwoPi * f * t) >= 0 ? 1 : -1;
    const double x = high2.Run(high1.Run(0.12 * metal + noise.Next()));
    const double envelope = (attack > 0 ? std::min(1.0, t / attack) : 1.0) * std::exp(-t / decay);
    wave[i] = x * envelope;
  }
  FadeEdges(wave, rate, 0.0003, std::min(0.05, seconds / 4));
  return MakeSound(name, file, wave, static_cast<uint32_t>(rate), 60);
}

// Noise that swells up and breaks off: a reversed cymbal.
Sound Swell(std::string_view name, std::string_view file) {
  constexpr double rate = 16000;
  constexpr double seconds = 1.5;
  Wave wave(static_cast<size_t>(seconds * rate));
  Noise noise(0xC0FFEE11);
  HighPass high(900, rate);
  double y = 0;
  for (size_t i = 0; i < wave.size(); ++i) {
    const double t = i / rate;
    const double open = 0.05 + 0.6 * (t / seconds) * (t / seconds);  // the filter opens as it swells
    y += open * (high.Run(noise.Next()) - y);
    wave[i] = y * std::pow(t / seconds, 3);
  }
  FadeEdges(wave, rate, 0, 0.01);
  return MakeSound(name, file, wave, static_cast<uint32_t>(rate), 60);
}

// ---- pitched instruments ----------------------------------------------------

// A plucked bass: 70 % saw, 30 % square, with a filter that closes over the
// first cycles; the last cycle loops with the filter left where it stopped.
Sound PluckBass() {
  constexpr int kPeriod = 256;
  constexpr int kAttackCycles = 14;
  constexpr int kBaseMidi = 36;
  const uint32_t rate = RateFor(kBaseMidi, kPeriod);
  Wave wave((kAttackCycles + 1) * kPeriod);
  const double attackEnd = static_cast<double>(kAttackCycles * kPeriod) / rate;
  for (size_t i = 0; i < wave.size(); ++i) {
    const double t = std::min(static_cast<double>(i) / rate, attackEnd);
    const double cutoff = 5 + 40 * std::exp(-t / 0.05);
    const double level = 0.8 + 0.2 * std::exp(-t / 0.06);
    const double phase = static_cast<double>(i % kPeriod) / kPeriod;
    wave[i] = level * (0.7 * Saw(phase, kPeriod / 2 - 1, cutoff) + 0.3 * Saw(phase, kPeriod / 2 - 1, cutoff, true));
  }
  FadeEdges(wave, rate, 0.001, 0);
  return MakeSound("plucked bass", "PLUCKBAS.SMP", wave, rate, kBaseMidi, kAttackCycles * kPeriod,
                   (kAttackCycles + 1) * kPeriod);
}

// A pulse lead whose width sweeps from 50 % to 14 % and back once per loop.
Sound PwmLead() {
  constexpr int kPeriod = 64;
  constexpr int kCycles = 96;
  constexpr int kBaseMidi = 60;
  const uint32_t rate = RateFor(kBaseMidi, kPeriod);
  Wave wave(kPeriod * kCycles);
  for (size_t i = 0; i < wave.size(); ++i) {
    const double lfo = static_cast<double>(i) / wave.size();
    const double width = 0.32 + 0.18 * std::cos(kTwoPi * lfo);
    wave[i] = Pulse(static_cast<double>(i % kPeriod) / kPeriod, width, kPeriod / 2 - 1, 18);
  }
  return MakeSound("pwm lead", "PWMLEAD.SMP", wave, rate, kBaseMidi, 0, wave.size());
}

// Two saws a hair apart: 128 and 129 cycles in one loop, so they beat once
// per loop and the loop still joins.
Sound DetunedSaw() {
  constexpr int kPeriod = 64;
  constexpr int kCycles = 128;
  constexpr int kBaseMidi = 60;
  const uint32_t rate = RateFor(kBaseMidi, kPeriod);
  const size_t length = kPeriod * kCycles;
  Wave wave(length);
  for (size_t i = 0; i < length; ++i) {
    const double a = static_cast<double>(i) * kCycles / length;
    const double b = static_cast<double>(i) * (kCycles + 1) / length;
    wave[i] = Saw(a, kPeriod / 2 - 1, 14) + 0.8 * Saw(b, kPeriod / 2 - 1, 14);
  }
  return MakeSound("detuned saw", "SAWLEAD.SMP", wave, rate, kBaseMidi, 0, length);
}

// The plain 25 % pulse of a sound chip, one looped cycle, for arpeggios.
Sound ChipPulse() {
  constexpr int kPeriod = 32;
  constexpr int kBaseMidi = 72;
  const uint32_t rate = RateFor(kBaseMidi, kPeriod);
  Wave wave(kPeriod);
  for (int i = 0; i < kPeriod; ++i) wave[static_cast<size_t>(i)] = i < kPeriod / 4 ? 1.0 : -1.0 / 3;
  return MakeSound("chip pulse", "CHIPARP.SMP", wave, rate, kBaseMidi, 0, kPeriod);
}

// Two-operator FM: a sine carrier at the note, modulated at `ratio` times the
// note with an index that falls from `index` with `indexDecay`; `partial`
// adds a decaying sine an octave up for shimmer.
Sound FmBell(std::string_view name, std::string_view file, int baseMidi, double ratio, double index,
             double indexDecay, double decay, double partial, double seconds) {
  constexpr double rate = 22050;
  const double f = MidiHz(baseMidi);
  Wave wave(static_cast<size_t>(seconds * rate));
  for (size_t i = 0; i < wave.size(); ++i) {
    const double t = i / rate;
    const double modulator = index * std::exp(-t / indexDecay) * std::sin(kTwoPi * ratio * f * t);
    wave[i] = (std::sin(kTwoPi * f * t + modulator) + partial * std::sin(kTwoPi * 2 * f * t) * std::exp(-t / 0.2)) *
              std::exp(-t / decay);
  }
  FadeEdges(wave, rate, 0.002, 0.1);
  return MakeSound(name, file, wave, static_cast<uint32_t>(rate), baseMidi);
}

// An electric piano: FM at 1:1 for the body, a short 14:1 tine ping on top.
Sound ElectricPiano() {
  constexpr int kBaseMidi = 60;
  constexpr double rate = 16744;
  constexpr double seconds = 1.6;
  const double f = MidiHz(kBaseMidi);
  Wave wave(static_cast<size_t>(seconds * rate));
  for (size_t i = 0; i < wave.size(); ++i) {
    const double t = i / rate;
    const double index = 0.4 + 1.4 * std::exp(-t / 0.25);
    const double body = std::sin(kTwoPi * f * t + index * std::sin(kTwoPi * f * t));
    const double tine = 0.18 * std::sin(kTwoPi * 14 * f * t) * std::exp(-t / 0.015);
    wave[i] = (body + tine) * std::exp(-t / 0.7);
  }
  FadeEdges(wave, rate, 0.001, 0.15);
  return MakeSound("fm piano", "FMPIANO.SMP", wave, static_cast<uint32_t>(rate), kBaseMidi);
}

// A slow string pad: three saws detuned by about 11 cents (160, 161 and 159
// cycles per loop), filtered dark, after a fade-in that the loop leaves out.
Sound WarmPad() {
  constexpr int kPeriod = 128;
  constexpr int kCycles = 160;
  constexpr int kBaseMidi = 48;
  const uint32_t rate = RateFor(kBaseMidi, kPeriod);
  const size_t loopLength = kPeriod * kCycles;
  const size_t attack = static_cast<size_t>(0.35 * rate);
  Wave wave(attack + loopLength);
  for (size_t i = 0; i < wave.size(); ++i) {
    double x = 0;
    for (const int cycles : {kCycles, kCycles + 1, kCycles - 1}) {
      x += Saw(static_cast<double>(i) * cycles / loopLength, kPeriod / 2 - 1, 7);
    }
    const double rise = std::min(1.0, static_cast<double>(i) / attack);
    wave[i] = x * rise * rise;
  }
  return MakeSound("warm pad", "WARMPAD.SMP", wave, rate, kBaseMidi, attack, wave.size());
}

// A sine sub bass with a little second and third harmonic, one looped cycle.
Sound SubBass() {
  constexpr int kPeriod = 256;
  constexpr int kBaseMidi = 36;
  constexpr int kAttackCycles = 2;
  const uint32_t rate = RateFor(kBaseMidi, kPeriod);
  Wave wave((kAttackCycles + 1) * kPeriod);
  for (size_t i = 0; i < wave.size(); ++i) {
    const double theta = kTwoPi * static_cast<double>(i % kPeriod) / kPeriod;
    const double rise = std::min(1.0, static_cast<double>(i) / (kAttackCycles * kPeriod));
    wave[i] = rise * (std::sin(theta) + 0.25 * std::sin(2 * theta) + 0.1 * std::sin(3 * theta));
  }
  return MakeSound("sub bass", "SUBBASS.SMP", wave, rate, kBaseMidi, kAttackCycles * kPeriod, wave.size());
}

// A soft flute: mostly sine, a breath of noise in the attack, then one looped
// cycle; the patterns add the vibrato.
Sound Flute() {
  constexpr int kPeriod = 32;
  constexpr int kBaseMidi = 72;
  constexpr int kAttackCycles = 40;
  const uint32_t rate = RateFor(kBaseMidi, kPeriod);
  Wave wave((kAttackCycles + 1) * kPeriod);
  Noise noise(0xF1F1F1F1);
  LowPass breath(2500, rate);
  const size_t attack = kAttackCycles * kPeriod;
  for (size_t i = 0; i < wave.size(); ++i) {
    const double theta = kTwoPi * static_cast<double>(i % kPeriod) / kPeriod;
    const double tone = std::sin(theta) + 0.18 * std::sin(2 * theta) + 0.08 * std::sin(3 * theta);
    const double progress = std::min(1.0, static_cast<double>(i) / attack);
    const double chiff = i < attack ? breath.Run(noise.Next()) * 0.5 * (1 - progress) : 0;
    wave[i] = tone * std::sqrt(progress) + chiff;
  }
  return MakeSound("soft flute", "FLUTE.SMP", wave, rate, kBaseMidi, attack, wave.size());
}

// ===========================================================================
// Composition. Patterns are written with a few helpers: lines of notes given
// as text, drum grids, chord-relative bass figures and chip arpeggios. Rows
// are sixteenth notes, 16 to a bar and four bars to a pattern.
// ===========================================================================

constexpr int kBarRows = 16;

struct Voice {
  uint8_t instrument = 0;
  int baseMidi = 60;
};

uint8_t NoteByte(int midi, const Voice& voice) {
  const int index = midi - voice.baseMidi + 48;  // C-4 is index 48
  if (index < 0 || index >= 96) {
    throw std::logic_error("note " + std::to_string(midi) + " is out of range for instrument " +
                           std::to_string(voice.instrument));
  }
  return S3mNote(index / 12, index % 12);
}

// One step of a line of text: a note, a rest (cuts the note) or a hold.
struct Step {
  enum Kind { kNote, kRest, kHold } kind = kHold;
  int midi = 0;
  int rows = 0;
  bool slide = false;  // reach the note by tone portamento
};

int ParseNumber(std::string_view text) {
  if (text.empty()) throw std::logic_error("a number is missing");
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') throw std::logic_error("bad number \"" + std::string(text) + "\"");
    value = value * 10 + (c - '0');
  }
  return value;
}

// Tokens, separated by spaces: "C#5:4" (a note and its length in rows),
// "~E6:6" (the same reached by a slide), "+7:2" (semitones above `root`),
// "r:2" (a rest) and "-:2" (hold the note). "|" marks a bar line; the
// lengths between bar lines must add up to a bar.
std::vector<Step> ParseLine(std::string_view line, int root = 0) {
  std::vector<Step> steps;
  int barRows = 0;
  size_t pos = 0;
  while (pos < line.size()) {
    if (line[pos] == ' ') {
      ++pos;
      continue;
    }
    const size_t end = std::min(line.find(' ', pos), line.size());
    std::string_view token = line.substr(pos, end - pos);
    pos = end;
    if (token == "|") {
      if (barRows != kBarRows) throw std::logic_error("a bar of " + std::to_string(barRows) + " rows");
      barRows = 0;
      continue;
    }
    const size_t colon = token.find(':');
    if (colon == std::string_view::npos) throw std::logic_error("no length in \"" + std::string(token) + "\"");
    Step step;
    step.rows = ParseNumber(token.substr(colon + 1));
    std::string_view head = token.substr(0, colon);
    if (!head.empty() && head[0] == '~') {
      step.slide = true;
      head.remove_prefix(1);
    }
    if (head == "r") {
      step.kind = Step::kRest;
    } else if (head == "-") {
      step.kind = Step::kHold;
    } else if (head.size() >= 2 && (head[0] == '+' || head[0] == '-')) {
      step.kind = Step::kNote;
      step.midi = root + (head[0] == '-' ? -1 : 1) * ParseNumber(head.substr(1));
    } else {
      static constexpr std::array<int, 7> kPitchClass = {9, 11, 0, 2, 4, 5, 7};  // A..G
      if (head.size() < 2 || head[0] < 'A' || head[0] > 'G') {
        throw std::logic_error("bad note \"" + std::string(head) + "\"");
      }
      int pitch = kPitchClass[static_cast<size_t>(head[0] - 'A')];
      head.remove_prefix(1);
      if (head[0] == '#') ++pitch, head.remove_prefix(1);
      else if (head[0] == 'b') --pitch, head.remove_prefix(1);
      step.kind = Step::kNote;
      step.midi = 12 * (ParseNumber(head) + 1) + pitch;
    }
    barRows += step.rows;
    steps.push_back(step);
  }
  return steps;
}

// How a line is played.
struct Style {
  Voice voice;
  int volume = 48;
  int transpose = 0;
  int vibratoDelay = 0;  // rows into a note before the vibrato starts; 0 = none
  uint8_t vibrato = 0;   // the H parameter
  uint8_t slide = 0x18;  // the G parameter
};

class PatternWriter {
 public:
  explicit PatternWriter(S3mPattern& pattern) : pattern_(pattern) {}

  S3mCell* Cell(int row, int channel) {
    return row >= 0 && row < kS3mRows ? &pattern_.At(row, channel) : nullptr;
  }

  void Note(int row, int channel, const Voice& voice, int midi, int volume) {
    if (S3mCell* cell = Cell(row, channel)) {
      cell->note = NoteByte(midi, voice);
      cell->instrument = voice.instrument;
      cell->volume = static_cast<uint8_t>(std::clamp(volume, 0, 64));
    }
  }

  void Cut(int row, int channel) {
    if (S3mCell* cell = Cell(row, channel)) {
      cell->note = kS3mNoteCut;
      cell->instrument = 0;
    }
  }

  // Sets an effect unless the cell already has one.
  void Effect(int row, int channel, char letter, uint8_t param) {
    if (S3mCell* cell = Cell(row, channel); cell && !cell->HasEffect()) {
      cell->effect = S3mEffect(letter);
      cell->param = param;
    }
  }

  // Writes a line from `row`; returns the row after it. Notes past the end
  // of the pattern are dropped (an echo line runs over).
  int Line(int row, int channel, std::string_view text, const Style& style, int root = 0) {
    int noteRow = -1;  // where the sounding note started, for the vibrato
    for (const Step& step : ParseLine(text, root)) {
      if (step.kind == Step::kNote) {
        const int midi = step.midi + style.transpose;
        if (step.slide) {
          if (S3mCell* cell = Cell(row, channel)) cell->note = NoteByte(midi, style.voice);
          for (int r = row; r < row + std::min(step.rows, 3); ++r) Effect(r, channel, 'G', style.slide);
        } else {
          Note(row, channel, style.voice, midi, style.volume);
        }
        noteRow = row;
      } else if (step.kind == Step::kRest) {
        Cut(row, channel);
        noteRow = -1;
      }
      if (noteRow >= 0 && style.vibratoDelay > 0) {
        for (int r = std::max(row, noteRow + style.vibratoDelay); r < row + step.rows; ++r) {
          Effect(r, channel, 'H', style.vibrato);
        }
      }
      row += step.rows;
    }
    return row;
  }

  // A drum grid: one character per row from `row`; each character that the
  // table names triggers its sound, '.' is silence.
  struct Hit {
    char symbol;
    Voice voice;
    int midi;
    int volume;
  };
  void Grid(int row, int channel, std::string_view grid, std::initializer_list<Hit> hits) {
    for (const char symbol : grid) {
      if (symbol == ' ') continue;
      for (const Hit& hit : hits) {
        if (hit.symbol == symbol) Note(row, channel, hit.voice, hit.midi, hit.volume);
      }
      ++row;
    }
  }

 private:
  S3mPattern& pattern_;
};

// Channels in order from the first, each panned as `pan` (0 = left .. 15 =
// right) says; the header gives each the next free left or right setting.
template <size_t N>
void SetChannels(S3mModule& module, const std::array<uint8_t, N>& pan) {
  static_assert(N <= 16);
  uint8_t left = 0;
  uint8_t right = 8;
  for (size_t c = 0; c < N; ++c) {
    module.channels[c].setting = pan[c] < 8 ? left++ : right++;
    module.channels[c].pan = static_cast<uint8_t>(0x20 | pan[c]);
  }
  if (left > 8 || right > 16) throw std::logic_error("more than eight channels on one side");
}

std::string Repeat(std::string_view bar, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out.append(bar);
  return out;
}

struct Chord {
  int root;                 // the bass note
  std::vector<int> tones;   // pitch classes, root first
  bool minor;
};

// A bass figure relative to each bar's root, one bar per chord.
void Bass(PatternWriter& w, int channel, const std::vector<Chord>& chords, std::string_view figure,
          const Style& style, int firstBar = 0) {
  for (size_t bar = static_cast<size_t>(firstBar); bar < chords.size(); ++bar) {
    w.Line(static_cast<int>(bar) * kBarRows, channel, figure, style, chords[bar].root);
  }
}

// ===========================================================================
// Module 1: "Sunrise, Tramline 9", A minor, 140 BPM.
// ===========================================================================

namespace song1 {

enum Channel : int { kKick, kSnare, kHats, kBass, kArp, kLead, kEcho, kBell, kCrash, kChannelCount };
enum Instrument : uint8_t { iKick = 1, iSnare, iClosedHat, iOpenHat, iCrash, iBass, iPwm, iSaw, iChip, iBell };

// Pan positions 0..15 and header channel settings (left or right).
constexpr std::array<uint8_t, kChannelCount> kPan = {7, 8, 10, 7, 3, 9, 5, 12, 6};

Voice V(Instrument i, const std::vector<Sound>& sounds) { return {i, sounds[i - 1].baseMidi}; }

const std::vector<Chord>& ChordsA() {
  static const std::vector<Chord> chords = {
      {45, {9, 0, 4}, true}, {41, {5, 9, 0}, false}, {36, {0, 4, 7}, false}, {43, {7, 11, 2}, false}};
  return chords;
}
const std::vector<Chord>& ChordsB1() {
  static const std::vector<Chord> chords = {
      {38, {2, 5, 9}, true}, {43, {7, 11, 2}, false}, {36, {0, 4, 7}, false}, {45, {9, 0, 4}, true}};
  return chords;
}
const std::vector<Chord>& ChordsB2() {
  static const std::vector<Chord> chords = {
      {41, {5, 9, 0}, false}, {43, {7, 11, 2}, false}, {40, {4, 8, 11}, false}, {40, {4, 8, 11}, false}};
  return chords;
}

constexpr std::string_view kMelodyA =
    "E5:2 A5:2 B5:2 C6:4 B5:2 A5:2 E5:2 | F5:2 A5:2 C6:2 A5:2 G5:4 F5:2 E5:2 | "
    "E5:4 G5:2 C6:6 D6:2 C6:2 | B5:6 A5:2 G5:4 D5:4 |";
constexpr std::string_view kMelodyA2 =
    "E5:2 A5:2 B5:2 C6:4 E6:2 D6:2 C6:2 | A5:4 C6:2 F6:4 E6:2 C6:2 A5:2 | "
    "G5:2 C6:2 E6:4 D6:2 C6:2 G5:4 | B5:4 C6:2 D6:4 ~E6:6 |";
constexpr std::string_view kMelodyB =
    "D5:6 F5:2 A5:4 G5:2 F5:2 | G5:6 B5:2 D6:4 C6:2 B5:2 | C6:4 E6:4 D6:2 C6:2 G5:4 | A5:10 G5:2 A5:2 C6:2 |";
constexpr std::string_view kMelodyB2 =
    "C6:6 A5:2 F5:4 A5:2 C6:2 | D6:6 B5:2 G5:4 B5:2 D6:2 | E6:6 D6:2 C6:2 B5:2 G#5:4 | B5:8 G#5:4 E5:4 |";
// The melodies a diatonic third lower, for the harmony voice.
constexpr std::string_view kHarmonyA =
    "C5:2 F5:2 G5:2 A5:4 G5:2 F5:2 C5:2 | D5:2 F5:2 A5:2 F5:2 E5:4 D5:2 C5:2 | "
    "C5:4 E5:2 A5:6 B5:2 A5:2 | G5:6 F5:2 E5:4 B4:4 |";
constexpr std::string_view kHarmonyA2 =
    "C5:2 F5:2 G5:2 A5:4 C6:2 B5:2 A5:2 | F5:4 A5:2 D6:4 C6:2 A5:2 F5:2 | "
    "E5:2 A5:2 C6:4 B5:2 A5:2 E5:4 | G5:4 A5:2 B5:4 ~C6:6 |";

// The chip arpeggio: a chord's root with J (arpeggio) on every row,
// retriggered on a 3-3-2 rhythm.
void ChipArps(PatternWriter& w, const std::vector<Chord>& chords, const Voice& voice, int volume,
              int firstBar = 0) {
  constexpr std::array<int, 6> kHits = {0, 3, 6, 8, 11, 14};
  for (size_t bar = static_cast<size_t>(firstBar); bar < chords.size(); ++bar) {
    const int row0 = static_cast<int>(bar) * kBarRows;
    const int root = 60 + chords[bar].root % 12;  // the root in octave 4
    for (const int hit : kHits) w.Note(row0 + hit, kArp, voice, root, hit % 8 == 0 ? volume : volume * 3 / 4);
    for (int r = 0; r < kBarRows; ++r) w.Effect(row0 + r, kArp, 'J', chords[bar].minor ? 0x37 : 0x47);
  }
}

// The bell in broken chords: eighth notes up two octaves and back.
void BellArps(PatternWriter& w, const std::vector<Chord>& chords, const Voice& voice, int volume) {
  for (size_t bar = 0; bar < chords.size(); ++bar) {
    std::vector<int> tones;
    for (int midi = 69; tones.size() < 4; ++midi) {
      const auto& pcs = chords[bar].tones;
      if (std::find(pcs.begin(), pcs.end(), midi % 12) != pcs.end()) tones.push_back(midi);
    }
    const std::array<int, 8> order = {tones[0], tones[1], tones[2], tones[3], tones[2] + 12, tones[3], tones[1] + 12,
                                      tones[2]};
    for (size_t i = 0; i < order.size(); ++i) {
      w.Note(static_cast<int>(bar) * kBarRows + static_cast<int>(i) * 2, kBell, voice, order[i],
             i % 4 == 0 ? volume : volume * 3 / 4);
    }
  }
}

S3mModule Build() {
  std::vector<Sound> sounds;
  sounds.push_back(Kick("kick", "KICK.SMP", 170, 48, 0.03, 0.13, 0.5, 1.8));
  sounds.push_back(Snare("snare", "SNARE.SMP", 185, 0.04, 0.07, 6000, 0.26));
  sounds.push_back(Cymbal("closed hat", "HATCL.SMP", 0, 0.014, 0.07, 7000, 0xA1A1));
  sounds.push_back(Cymbal("open hat", "HATOP.SMP", 0, 0.09, 0.32, 6500, 0xB2B2));
  sounds.push_back(Cymbal("crash", "CRASH.SMP", 0, 0.35, 0.9, 3500, 0xC3C3));
  sounds.push_back(PluckBass());
  sounds.push_back(PwmLead());
  sounds.push_back(DetunedSaw());
  sounds.push_back(ChipPulse());
  sounds.push_back(FmBell("fm bell", "FMBELL.SMP", 72, 3.5, 2.5, 0.25, 0.45, 0.25, 1.0));

  const Voice kick = V(iKick, sounds), snare = V(iSnare, sounds), closed = V(iClosedHat, sounds),
              open = V(iOpenHat, sounds), crash = V(iCrash, sounds), bass = V(iBass, sounds), pwm = V(iPwm, sounds),
              saw = V(iSaw, sounds), chip = V(iChip, sounds), bell = V(iBell, sounds);

  const std::string kickFour = Repeat("x...x...x...x...", 4);
  const std::string snareBeat = Repeat("....x.......x...", 3) + "....x.......x.xx";
  const std::string snareFill = Repeat("....x.......x...", 3) + "....x...x.x.xxxx";
  const std::string hatsDrive = Repeat("ccOcccOcccOcccOc", 4);
  const std::string hatsLight = Repeat("c.C.c.C.c.C.c.C.", 4);
  const auto kicks = {PatternWriter::Hit{'x', kick, 60, 60}, PatternWriter::Hit{'t', kick, 67, 44},
                      PatternWriter::Hit{'T', kick, 72, 40}};
  const auto snares = {PatternWriter::Hit{'x', snare, 60, 60}, PatternWriter::Hit{'o', snare, 60, 34}};
  const auto hats = {PatternWriter::Hit{'c', closed, 60, 22}, PatternWriter::Hit{'C', closed, 60, 32},
                     PatternWriter::Hit{'O', open, 60, 26}};

  const Style bassOct{bass, 42};
  const Style bassLong{bass, 42};
  const Style lead{pwm, 52, 0, 4, 0x45};
  const Style echo{pwm, 18, 0, 4, 0x45};
  const Style sawLead{saw, 40, 0, 4, 0x45};
  const Style sawPad{saw, 24, 0, 6, 0x34};
  const Style harmony{saw, 24, 0, 4, 0x45};
  const Style bellLine{bell, 40};
  const std::string_view octaves = "+0:2 +12:2 +0:2 +12:2 +0:2 +12:2 +0:2 +12:2";
  const std::string_view drive = "+0:2 +0:2 +12:2 +0:2 +7:2 +12:2 +0:2 +12:2";
  const std::string_view held = "+0:14 r:2";

  std::vector<S3mPattern> patterns(12);
  const auto drums = [&](PatternWriter& w, bool fill) {
    w.Grid(0, kKick, kickFour, kicks);
    w.Grid(0, kSnare, fill ? snareFill : snareBeat, snares);
    w.Grid(0, kHats, hatsDrive, hats);
  };
  const auto crashAt = [&](PatternWriter& w, int row) { w.Note(row, kCrash, crash, 60, 40); };

  {  // 0: intro, the chip arpeggio alone, then hats and a held bass
    PatternWriter w(patterns[0]);
    ChipArps(w, ChordsA(), chip, 30);
    w.Grid(32, kHats, Repeat("c.C.c.C.c.C.c.C.", 2), hats);
    Bass(w, kBass, ChordsA(), held, bassLong, 2);
    w.Grid(56, kSnare, "o.o.x.xx", snares);
    w.Grid(48, kKick, "x...x...x...x...", kicks);
  }
  {  // 1: the beat comes in under a sustained saw line
    PatternWriter w(patterns[1]);
    crashAt(w, 0);
    drums(w, false);
    Bass(w, kBass, ChordsA(), octaves, bassOct);
    ChipArps(w, ChordsA(), chip, 24);
    w.Line(0, kLead, "E5:16 | F5:16 | E5:16 | D5:12 ~E5:4 |", sawPad);
  }
  {  // 2, 3: theme A on the pulse lead with an echo
    for (int half = 0; half < 2; ++half) {
      PatternWriter w(patterns[static_cast<size_t>(2 + half)]);
      if (half == 0) crashAt(w, 0);
      drums(w, half == 1);
      Bass(w, kBass, ChordsA(), drive, bassOct);
      ChipArps(w, ChordsA(), chip, 17);
      const std::string_view melody = half == 0 ? kMelodyA : kMelodyA2;
      w.Line(0, kLead, melody, lead);
      w.Line(3, kEcho, melody, echo);
    }
  }
  {  // 4, 5: theme B on the saw lead, bells in broken chords
    for (int half = 0; half < 2; ++half) {
      PatternWriter w(patterns[static_cast<size_t>(4 + half)]);
      const auto& chords = half == 0 ? ChordsB1() : ChordsB2();
      if (half == 0) crashAt(w, 0);
      w.Grid(0, kKick, Repeat("x...x...x...x...", 3) + (half == 0 ? "x...x...x...x..." : "x...x...x.t.T.t."),
             kicks);
      w.Grid(0, kSnare, half == 0 ? snareBeat : snareFill, snares);
      w.Grid(0, kHats, Repeat("cCcOcCcOcCcOcCcO", 4), hats);
      Bass(w, kBass, chords, octaves, bassOct);
      BellArps(w, chords, bell, 26);
      w.Line(0, kLead, half == 0 ? kMelodyB : kMelodyB2, sawLead);
      w.Line(3, kEcho, half == 0 ? kMelodyB : kMelodyB2, Style{saw, 14, 0, 4, 0x45});
    }
  }
  {  // 6, 7: theme A again, now with a saw harmony a third below
    for (int half = 0; half < 2; ++half) {
      PatternWriter w(patterns[static_cast<size_t>(6 + half)]);
      if (half == 0) crashAt(w, 0);
      drums(w, half == 1);
      Bass(w, kBass, ChordsA(), drive, bassOct);
      ChipArps(w, ChordsA(), chip, 15);
      w.Line(0, kLead, half == 0 ? kMelodyA : kMelodyA2, lead);
      w.Line(0, kEcho, half == 0 ? kHarmonyA : kHarmonyA2, harmony);
    }
  }
  {  // 8: breakdown, no drums but light hats; the bell recalls the theme
    PatternWriter w(patterns[8]);
    crashAt(w, 0);
    w.Grid(0, kHats, hatsLight, hats);
    Bass(w, kBass, ChordsA(), held, bassLong);
    ChipArps(w, ChordsA(), chip, 19);
    w.Line(0, kBell, "A5:4 E6:4 C6:8 | A5:4 F6:4 C6:8 | G5:4 E6:4 C6:8 | B5:4 D6:4 G6:8 |", bellLine);
    w.Line(0, kLead, "A4:16 | A4:16 | G4:16 | G4:16 |", sawPad);
  }
  {  // 9: the build: kicks on the beat, a snare roll, rising slides
    PatternWriter w(patterns[9]);
    w.Grid(0, kKick, kickFour, kicks);
    w.Grid(0, kSnare, Repeat("....x.......x...", 2) + "x...x...x...x.x.", snares);
    w.Grid(48, kSnare, "xxxxxxxxxxxxxxxx", {PatternWriter::Hit{'x', snare, 60, 44}});
    for (int r = 48; r < 64; ++r) {  // the last bar's roll grows louder
      if (S3mCell* cell = w.Cell(r, kSnare)) cell->volume = static_cast<uint8_t>(22 + (r - 48) * 2);
    }
    w.Grid(0, kHats, hatsDrive, hats);
    Bass(w, kBass, ChordsA(), octaves, bassOct);
    ChipArps(w, ChordsA(), chip, 20);
    w.Line(0, kLead, "A4:16 | ~C5:16 | ~E5:16 | ~G5:8 ~B5:8 |", Style{saw, 34, 0, 8, 0x34, 0x08});
  }
  {  // 10, 11: the finale, theme A with harmony and the bell an octave up
    for (int half = 0; half < 2; ++half) {
      PatternWriter w(patterns[static_cast<size_t>(10 + half)]);
      if (half == 0) crashAt(w, 0);
      drums(w, half == 1);
      Bass(w, kBass, ChordsA(), drive, bassOct);
      ChipArps(w, ChordsA(), chip, 14);
      const std::string_view melody = half == 0 ? kMelodyA : kMelodyA2;
      w.Line(0, kLead, melody, lead);
      w.Line(0, kEcho, half == 0 ? kHarmonyA : kHarmonyA2, harmony);
      w.Line(0, kBell, melody, Style{bell, 18});
    }
    // Back to the first statement of theme A.
    PatternWriter(patterns[11]).Effect(63, kCrash, 'B', 2);
  }

  S3mModule module;
  module.name = std::string(kDemoModuleCredits[0].title);
  module.initialSpeed = 6;
  module.initialTempo = 140;
  module.masterVolume = 0x80 | 0x30;
  SetChannels(module, kPan);
  module.orders = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 4, 5, 10, 11};
  for (Sound& sound : sounds) module.instruments.push_back(std::move(sound.instrument));
  module.patterns = std::move(patterns);
  return module;
}

}  // namespace song1

// ===========================================================================
// Module 2: "Quiet Harbour Lights", D major, 88 BPM.
// ===========================================================================

namespace song2 {

enum Channel : int {
  kKick, kSnare, kShaker, kBass, kPad1, kPad2, kPad3, kPiano, kFlute, kEcho, kGlass, kSwell, kChannelCount
};
enum Instrument : uint8_t { iKick = 1, iBrush, iShaker, iSwell, iSub, iPad, iPiano, iFlute, iGlass };

constexpr std::array<uint8_t, kChannelCount> kPan = {7, 8, 11, 7, 3, 7, 12, 5, 9, 4, 11, 8};

Voice V(Instrument i, const std::vector<Sound>& sounds) { return {i, sounds[i - 1].baseMidi}; }

// A chord: its bass note, the three pad notes and the tones the piano and the
// glass bells arpeggiate.
struct Harmony {
  int bass;
  std::array<int, 3> pad;
  std::array<int, 4> tones;  // pitch classes
};

const Harmony kDmaj7 = {38, {66, 69, 73}, {2, 6, 9, 1}};
const Harmony kBm7 = {35, {66, 69, 74}, {11, 2, 6, 9}};
const Harmony kGmaj7 = {31, {66, 71, 74}, {7, 11, 2, 6}};
const Harmony kA = {33, {64, 69, 73}, {9, 1, 4, 9}};
const Harmony kEm7 = {40, {64, 67, 71}, {4, 7, 11, 2}};
const Harmony kFsm7 = {42, {64, 69, 73}, {6, 9, 1, 4}};
const Harmony kA7 = {33, {64, 67, 73}, {9, 1, 4, 7}};
const Harmony kAsus = {33, {64, 69, 74}, {9, 2, 4, 9}};

using Progression = std::array<Harmony, 4>;
const Progression kVerse = {kDmaj7, kBm7, kGmaj7, kA};
const Progression kBridge1 = {kEm7, kFsm7, kGmaj7, kA7};
const Progression kBridge2 = {kBm7, kFsm7, kGmaj7, kAsus};

// The chord tones from `low` upwards, `count` of them.
std::vector<int> TonesFrom(const Harmony& chord, int low, size_t count) {
  std::vector<int> tones;
  for (int midi = low; tones.size() < count; ++midi) {
    if (std::find(chord.tones.begin(), chord.tones.end(), midi % 12) != chord.tones.end()) tones.push_back(midi);
  }
  return tones;
}

// Pads: each of three channels holds its chord note; a note that stays from
// one bar to the next is not struck again.
void Pads(PatternWriter& w, const Progression& chords, const Voice& voice, int volume, const Harmony* before) {
  for (size_t bar = 0; bar < chords.size(); ++bar) {
    const Harmony* previous = bar == 0 ? before : &chords[bar - 1];
    for (size_t v = 0; v < 3; ++v) {
      const int midi = chords[bar].pad[v];
      if (previous && previous->pad[v] == midi) continue;
      w.Note(static_cast<int>(bar) * kBarRows, kPad1 + static_cast<int>(v), voice, midi, volume);
    }
  }
}

void SubLine(PatternWriter& w, const Progression& chords, const Voice& voice, int volume, std::string_view figure) {
  for (size_t bar = 0; bar < chords.size(); ++bar) {
    w.Line(static_cast<int>(bar) * kBarRows, kBass, figure, Style{voice, volume}, chords[bar].bass);
  }
}

// The piano: broken chords on a syncopated rhythm.
void PianoComp(PatternWriter& w, const Progression& chords, const Voice& voice, int volume) {
  constexpr std::array<std::pair<int, size_t>, 6> kHits = {{{0, 0}, {3, 1}, {6, 2}, {8, 3}, {10, 2}, {13, 1}}};
  for (size_t bar = 0; bar < chords.size(); ++bar) {
    const std::vector<int> tones = TonesFrom(chords[bar], 57, 4);
    for (const auto& [row, tone] : kHits) {
      w.Note(static_cast<int>(bar) * kBarRows + row, kPiano, voice, tones[tone], row == 0 ? volume : volume - 8);
    }
  }
}

// Glass bells: eighth notes up through the chord and back.
void GlassArps(PatternWriter& w, const Progression& chords, const Voice& voice, int volume) {
  for (size_t bar = 0; bar < chords.size(); ++bar) {
    const std::vector<int> t = TonesFrom(chords[bar], 74, 5);
    const std::array<int, 8> order = {t[0], t[1], t[2], t[3], t[4], t[3], t[2], t[1]};
    for (size_t i = 0; i < order.size(); ++i) {
      w.Note(static_cast<int>(bar) * kBarRows + static_cast<int>(i) * 2, kGlass, voice, order[i],
             i == 0 ? volume : volume - 6);
    }
  }
}

constexpr std::string_view kMelodyA = "F#5:6 A5:2 C#6:4 A5:4 | B5:8 A5:2 F#5:2 D5:4 | E5:4 F#5:2 G5:2 B5:8 | A5:12 r:4 |";
constexpr std::string_view kMelodyA2 =
    "F#5:6 A5:2 D6:4 C#6:2 A5:2 | B5:6 D6:2 F#6:4 E6:4 | D6:4 B5:4 G5:4 B5:2 C#6:2 | A5:14 r:2 |";
constexpr std::string_view kMelodyB = "G5:4 B5:4 D6:6 E6:2 | C#6:8 A5:4 F#5:4 | B5:6 A5:2 G5:4 F#5:4 | E5:8 G5:4 A5:4 |";
constexpr std::string_view kMelodyB2 =
    "F#5:4 B5:4 D6:4 C#6:2 B5:2 | A5:8 C#6:4 E6:4 | D6:6 C#6:2 B5:4 A5:4 | D6:8 ~C#6:6 r:2 |";

S3mModule Build() {
  std::vector<Sound> sounds;
  sounds.push_back(Kick("soft kick", "SOFTKICK.SMP", 120, 42, 0.045, 0.16, 0.1, 1.2));
  sounds.push_back(Snare("brush snare", "BRUSH.SMP", 210, 0.02, 0.11, 3500, 0.32));
  sounds.push_back(Cymbal("shaker", "SHAKER.SMP", 0.02, 0.03, 0.12, 5000, 0xD4D4));
  sounds.push_back(Swell("swell", "SWELL.SMP"));
  sounds.push_back(SubBass());
  sounds.push_back(WarmPad());
  sounds.push_back(ElectricPiano());
  sounds.push_back(Flute());
  sounds.push_back(FmBell("glass", "GLASS.SMP", 72, 3.0, 1.4, 0.15, 0.5, 0.1, 1.1));

  const Voice kick = V(iKick, sounds), brush = V(iBrush, sounds), shaker = V(iShaker, sounds),
              swell = V(iSwell, sounds), sub = V(iSub, sounds), pad = V(iPad, sounds), piano = V(iPiano, sounds),
              flute = V(iFlute, sounds), glass = V(iGlass, sounds);

  const auto kicks = {PatternWriter::Hit{'x', kick, 60, 56}, PatternWriter::Hit{'o', kick, 60, 36}};
  const auto brushes = {PatternWriter::Hit{'x', brush, 60, 58}, PatternWriter::Hit{'o', brush, 60, 30}};
  const auto shakes = {PatternWriter::Hit{'x', shaker, 60, 22}, PatternWriter::Hit{'o', shaker, 60, 12}};
  const std::string kickBeat = Repeat("x.........x.....x.........x..o..", 2);
  const std::string brushBeat = Repeat("........x.......", 3) + "........x.....oo";
  const std::string shakeBeat = Repeat("o.x.o.x.o.x.oox.", 4);
  const std::string_view subFigure = "+0:10 +0:4 +12:2";
  const Style lead{flute, 50, 0, 3, 0x33, 0x10};
  const Style echo{flute, 17, 0, 3, 0x33, 0x10};

  const auto fullBeat = [&](PatternWriter& w) {
    w.Grid(0, kKick, kickBeat, kicks);
    w.Grid(0, kSnare, brushBeat, brushes);
    w.Grid(0, kShaker, shakeBeat, shakes);
  };
  const auto swellInto = [&](PatternWriter& w) { w.Note(55, kSwell, swell, 60, 30); };

  std::vector<S3mPattern> patterns(9);
  {  // 0: intro, pads and glass bells
    PatternWriter w(patterns[0]);
    Pads(w, kVerse, pad, 30, nullptr);
    GlassArps(w, kVerse, glass, 30);
    swellInto(w);
  }
  {  // 1: piano, sub bass and the shaker join, a kick in the second half
    PatternWriter w(patterns[1]);
    Pads(w, kVerse, pad, 28, &kA);
    PianoComp(w, kVerse, piano, 40);
    SubLine(w, kVerse, sub, 38, subFigure);
    w.Grid(0, kShaker, shakeBeat, shakes);
    w.Grid(32, kKick, Repeat("x.........x.....", 2), kicks);
    w.Grid(60, kSnare, "..oo", brushes);
  }
  {  // 2, 3: the flute's theme with its echo
    for (int half = 0; half < 2; ++half) {
      PatternWriter w(patterns[static_cast<size_t>(2 + half)]);
      fullBeat(w);
      Pads(w, kVerse, pad, 24, &kA);
      PianoComp(w, kVerse, piano, 34);
      SubLine(w, kVerse, sub, 38, subFigure);
      const std::string_view melody = half == 0 ? kMelodyA : kMelodyA2;
      w.Line(0, kFlute, melody, lead);
      w.Line(3, kEcho, melody, echo);
    }
  }
  {  // 4, 5: the bridge, glass bells answering the flute
    for (int half = 0; half < 2; ++half) {
      PatternWriter w(patterns[static_cast<size_t>(4 + half)]);
      const Progression& chords = half == 0 ? kBridge1 : kBridge2;
      fullBeat(w);
      Pads(w, chords, pad, 24, half == 0 ? &kA : &kA7);
      PianoComp(w, chords, piano, 32);
      SubLine(w, chords, sub, 38, subFigure);
      GlassArps(w, chords, glass, 18);
      const std::string_view melody = half == 0 ? kMelodyB : kMelodyB2;
      w.Line(0, kFlute, melody, lead);
      w.Line(3, kEcho, melody, echo);
      if (half == 1) {
        // The suspension resolves: the top pad voice slides from D to C#.
        w.Line(56, kPad3, "~C#5:8", Style{pad, 24, 0, 0, 0, 0x08});
        swellInto(w);
      }
    }
  }
  {  // 6: interlude, the drums rest and the piano takes the theme
    PatternWriter w(patterns[6]);
    Pads(w, kVerse, pad, 26, &kA);
    GlassArps(w, kVerse, glass, 22);
    SubLine(w, kVerse, sub, 32, "+0:16");
    w.Line(0, kPiano, kMelodyA, Style{piano, 46, -12});
    w.Grid(0, kShaker, Repeat("o...x...o...x...", 4), shakes);
    swellInto(w);
  }
  {  // 7, 8: the theme once more, the glass bells doubling it an octave up
    for (int half = 0; half < 2; ++half) {
      PatternWriter w(patterns[static_cast<size_t>(7 + half)]);
      fullBeat(w);
      Pads(w, kVerse, pad, 24, &kA);
      PianoComp(w, kVerse, piano, 32);
      SubLine(w, kVerse, sub, 38, subFigure);
      const std::string_view melody = half == 0 ? kMelodyA : kMelodyA2;
      w.Line(0, kFlute, melody, lead);
      w.Line(3, kEcho, melody, echo);
      w.Line(0, kGlass, melody, Style{glass, 16, 12});
    }
    // Back to the second pattern, where the piano comes in.
    PatternWriter(patterns[8]).Effect(63, kSwell, 'B', 1);
  }

  S3mModule module;
  module.name = std::string(kDemoModuleCredits[1].title);
  module.initialSpeed = 6;
  module.initialTempo = 88;
  module.masterVolume = 0x80 | 0x30;
  SetChannels(module, kPan);
  module.orders = {0, 1, 2, 3, 4, 5, 6, 7, 8, kS3mOrderEnd};  // Scream Tracker keeps an even count
  for (Sound& sound : sounds) module.instruments.push_back(std::move(sound.instrument));
  module.patterns = std::move(patterns);
  return module;
}

}  // namespace song2

}  // namespace

S3mModule DemoSong1() { return song1::Build(); }
S3mModule DemoSong2() { return song2::Build(); }
std::vector<uint8_t> DemoModule1() { return WriteS3m(DemoSong1()); }
std::vector<uint8_t> DemoModule2() { return WriteS3m(DemoSong2()); }

}  // namespace gp58::tools
