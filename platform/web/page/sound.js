// The reader's music through WebAudio, and the volume controls.
const SOUND_RATE = 48000;
const SOUND_LOW = 3600;              // sound queued ahead, in frames: at least 75 ms (an idle wait and more)
const SOUND_HIGH = 7200;             // and at most 150 ms
// WebAudio at 48 kHz, created by the user's first key or click (browsers
// allow sound only after one). What the reader's music kit renders is
// scheduled as buffers played back to back on the audio clock, 75 to
// 150 ms ahead of what is heard; no script runs on the audio thread.
let audio = null;          // the AudioContext, once the user has given a gesture
let gain = null;
let playFrame = 0;         // where on the audio clock, in sample frames, the next buffer starts
const savedVolume = Number(settings.get('gp58.volume') ?? 80);
let muted = settings.get('gp58.muted') === '1';

function unlockSound() {
  if (audio) {
    if (audio.state === 'suspended' && !document.hidden && musicPlaying) audio.resume();
    return;
  }
  const Context = window.AudioContext || window.webkitAudioContext;
  if (!Context) return;
  audio = new Context({ sampleRate: SOUND_RATE, latencyHint: 'interactive' });
  gain = audio.createGain();
  applyVolume();
  gain.connect(audio.destination);
  if (audio.state === 'suspended') audio.resume();
  soundPlaying(musicPlaying);
}

// While the reader plays no music the AudioContext is suspended: a running
// one costs the browser's audio service CPU even in silence. It resumes when
// a module starts (what was queued plays out first when one stops).
let musicPlaying = false;
let quietTimer = 0;
function soundPlaying(playing) {
  musicPlaying = playing;
  if (!audio) return;
  if (playing) {
    clearTimeout(quietTimer);
    quietTimer = 0;
    if (audio.state === 'suspended' && !document.hidden) audio.resume();
  } else if (!quietTimer && audio.state === 'running') {
    quietTimer = setTimeout(() => {
      quietTimer = 0;
      if (!musicPlaying) audio.suspend();
    }, 250);
  }
}

// Sample frames of sound queued ahead of what is heard now.
function soundQueued() {
  return audio ? Math.max(0, playFrame - Math.floor(audio.currentTime * audio.sampleRate)) : 0;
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
  // After a gap (the first sound, a busy page) start a little ahead of now.
  const now = Math.floor(audio.currentTime * audio.sampleRate);
  if (playFrame < now + 256) playFrame = now + 512;
  source.start(playFrame / audio.sampleRate);
  playFrame += Math.round(frames * (audio.sampleRate / SOUND_RATE));
}

function applyVolume() {
  const volume = Number($('volume').value) / 100;
  if (gain) gain.gain.value = muted ? 0 : volume * volume;
  $('mute').textContent = muted ? 'Unmute' : 'Mute';
  $('mute').setAttribute('aria-pressed', String(muted));
}
$('volume').value = String(savedVolume);
$('volume').addEventListener('input', () => {
  settings.set('gp58.volume', $('volume').value);
  applyVolume();
});
$('mute').addEventListener('click', () => {
  muted = !muted;
  settings.set('gp58.muted', muted ? '1' : '0');
  applyVolume();
});
applyVolume();
