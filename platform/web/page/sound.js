// The reader's music through WebAudio, and the volume controls.
const SOUND_RATE = 48000;
const SOUND_LOW = 3600;              // sound queued ahead, in frames: at least 75 ms (an idle wait and more)
const SOUND_HIGH = 7200;             // and at most 150 ms
// WebAudio, created by the user's first key or click (browsers allow sound
// only after one). What the reader's music kit renders (48 kHz) is scheduled
// as buffers played back to back on the audio clock, 75 to 150 ms ahead of
// what is heard; no script runs on the audio thread. The context runs at the
// output's own rate (44.1 kHz on many phones and sound cards): each buffer
// carries the music's 48 kHz, which the browser converts as it plays, and
// times on the audio clock are kept in seconds, so the pitch and the length
// are right at any rate.
let audio = null;          // the AudioContext, once the user has given a gesture
let gain = null;
let playTime = 0;          // where on the audio clock, in seconds, the next buffer starts
const savedVolume = Number(localStorage.getItem('gp58.volume') ?? 80);
let muted = localStorage.getItem('gp58.muted') === '1';

// The context runs only while the reader plays music in a visible tab: a
// running one costs the browser's audio service CPU even in silence. When
// the music stops, what was queued plays out first. Browsers change the
// state on their own too (Firefox starts a new context later; a phone call
// or another app interrupts one), so every change of state is weighed again.
let musicPlaying = false;
let quietTimer = 0;
let resuming = false;      // a resume() asked for and not yet answered

// resume() and suspend() answer with promises that may fail (the page is
// left, the context closed, no audio output) or never settle (no audio
// device): their failures are expected, never left unhandled.
function resumeSound() {
  resuming = true;
  audio.resume().catch(() => {}).finally(() => { resuming = false; });
}
function suspendSound() {
  if (audio.state === 'running' || audio.state === 'interrupted') audio.suspend().catch(() => {});
}

function settleSound() {
  if (!audio || audio.state === 'closed') return;
  if (musicPlaying && !document.hidden) {
    clearTimeout(quietTimer);
    quietTimer = 0;
    if (audio.state !== 'running' && !resuming) resumeSound();
  } else if (document.hidden) {
    clearTimeout(quietTimer);
    quietTimer = 0;
    suspendSound();
  } else if (!quietTimer && audio.state !== 'suspended') {
    quietTimer = setTimeout(() => {
      quietTimer = 0;
      if (!musicPlaying) suspendSound();
    }, 250);
  }
}

function unlockSound() {
  if (audio) {
    // A gesture may start what a browser refused without one.
    if (audio.state !== 'running' && audio.state !== 'closed' && !document.hidden && musicPlaying) resumeSound();
    return;
  }
  const Context = window.AudioContext || window.webkitAudioContext;
  if (!Context) return;
  // Music, not a ringtone: a phone's ringer switch does not silence it.
  if (navigator.audioSession) {
    try { navigator.audioSession.type = 'playback'; } catch (error) { /* a type this browser does not offer */ }
  }
  audio = new Context({ latencyHint: 'interactive' });
  gain = audio.createGain();
  applyVolume();
  gain.connect(audio.destination);
  audio.addEventListener('statechange', settleSound);
  // Started within the gesture, which is what lets it play later; it rests
  // again at once when no music plays.
  if (audio.state !== 'running') resumeSound();
  settleSound();
}

function soundPlaying(playing) {
  musicPlaying = playing;
  settleSound();
}
document.addEventListener('visibilitychange', settleSound);

// Sample frames (at the music's 48 kHz) of sound queued ahead of what is
// heard now.
function soundQueued() {
  return audio ? Math.max(0, Math.round((playTime - audio.currentTime) * SOUND_RATE)) : 0;
}

// Refilled in few, larger buffers: when less than SOUND_LOW is queued, up
// to SOUND_HIGH (each buffer costs the page a little work of its own).
function soundWanted() {
  if (!audio || audio.state !== 'running' || document.hidden) return 0;
  const queued = soundQueued();
  return queued < SOUND_LOW ? SOUND_HIGH - queued : 0;
}

function soundPush(pointer, frames) {
  const samples = new Int16Array(Module.HEAP16.buffer, pointer, frames * 2);
  const buffer = audio.createBuffer(2, frames, SOUND_RATE);
  const left = buffer.getChannelData(0);
  const right = buffer.getChannelData(1);
  for (let i = 0; i < frames; i++) {
    left[i] = samples[2 * i] / 32768;
    right[i] = samples[2 * i + 1] / 32768;
  }
  const source = audio.createBufferSource();
  source.buffer = buffer;
  source.connect(gain);
  // After a gap (the first sound, a busy page, an interruption) start a
  // little ahead of now.
  const now = audio.currentTime;
  if (playTime < now + 256 / SOUND_RATE) playTime = now + 512 / SOUND_RATE;
  source.start(playTime);
  playTime += frames / SOUND_RATE;
}

function applyVolume() {
  const volume = Number($('volume').value) / 100;
  if (gain) gain.gain.value = muted ? 0 : volume * volume;
  $('mute').textContent = muted ? 'Unmute' : 'Mute';
  $('mute').setAttribute('aria-pressed', String(muted));
}
$('volume').value = String(savedVolume);
$('volume').addEventListener('input', () => {
  localStorage.setItem('gp58.volume', $('volume').value);
  applyVolume();
});
$('mute').addEventListener('click', () => {
  muted = !muted;
  localStorage.setItem('gp58.muted', muted ? '1' : '0');
  applyVolume();
});
applyVolume();
