// A PulseAudio server of the test's own with one null sink: an audio device
// whose clock runs (as a sound card's does) but that plays nowhere. A browser
// started with `env` (PULSE_SERVER) plays into it.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { sleep } from './cdp.mjs';

export const PULSEAUDIO = '/usr/bin/pulseaudio';
const PACTL = '/usr/bin/pactl';

const running = new Set();
process.on('exit', () => { for (const child of running) try { child.kill('SIGKILL'); } catch { /* gone */ } });

export class NullSink {
  constructor(child, dir, socket, rate) {
    this.child = child;
    this.dir = dir;
    this.socket = socket;
    this.rate = rate;
    this.env = { PULSE_SERVER: `unix:${socket}`, PULSE_RUNTIME_PATH: path.join(dir, 'runtime') };
    this.stderr = '';
    child.stderr.on('data', (chunk) => { this.stderr = (this.stderr + chunk.toString()).slice(-4000); });
  }

  pactl(...args) {
    const run = spawnSync(PACTL, args, { encoding: 'utf8', env: { ...process.env, ...this.env }, timeout: 10000 });
    if (run.status !== 0) throw new Error(`pactl ${args.join(' ')}: ${run.stderr || run.error}`);
    return run.stdout;
  }

  // The streams playing into the server: [{ rate, corked }], from
  // `pactl list sink-inputs`.
  sinkInputs() {
    return this.pactl('list', 'sink-inputs').split(/\n(?=Sink Input #)/).filter((block) => block.startsWith('Sink Input #'))
      .map((block) => ({
        rate: Number((block.match(/Sample Spec\w*: .*?(\d+)Hz/) || [])[1]),
        corked: /Corked: yes/.test(block),
      }));
  }

  async close() {
    const gone = new Promise((resolve) => this.child.once('exit', resolve));
    this.child.kill('SIGTERM');
    await Promise.race([gone, sleep(3000)]);
    if (this.child.exitCode === null) this.child.kill('SIGKILL');
    running.delete(this.child);
    fs.rmSync(this.dir, { recursive: true, force: true });
  }
}

// Starts `pulseaudio` with a null sink at `rate` Hz, the only sink.
export async function startNullSink({ rate = 48000 } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'gp58-pulse-'));
  const socket = path.join(dir, 'native');
  fs.mkdirSync(path.join(dir, 'runtime'));
  // The server's own rate too, so that nothing it does runs at another.
  fs.mkdirSync(path.join(dir, 'pulse'));
  fs.writeFileSync(path.join(dir, 'pulse', 'daemon.conf'),
    `default-sample-rate = ${rate}\nalternate-sample-rate = ${rate}\navoid-resampling = no\n`);
  const child = spawn(PULSEAUDIO, [
    '-n', '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no', '--disable-shm=yes', '--log-target=stderr',
    `--load=module-null-sink sink_name=gp58 rate=${rate} channels=2`,
    `--load=module-native-protocol-unix auth-anonymous=1 socket=${socket}`,
  ], {
    stdio: ['ignore', 'ignore', 'pipe'],
    env: { ...process.env, HOME: dir, XDG_RUNTIME_DIR: path.join(dir, 'runtime'), XDG_CONFIG_HOME: dir, PULSE_RUNTIME_PATH: path.join(dir, 'runtime') },
  });
  running.add(child);
  const sink = new NullSink(child, dir, socket, rate);
  const end = Date.now() + 10000;
  while (!fs.existsSync(socket)) {
    if (child.exitCode !== null || Date.now() > end) {
      await sink.close();
      throw new Error(`pulseaudio did not start (${PULSEAUDIO}; apt-get install pulseaudio):\n${sink.stderr}`);
    }
    await sleep(50);
  }
  const sinks = sink.pactl('list', 'sinks', 'short');
  if (!/\bgp58\b.*\s(\d+)Hz/.test(sinks) || Number(sinks.match(/\bgp58\b.*\s(\d+)Hz/)[1]) !== rate) {
    await sink.close();
    throw new Error(`the null sink does not run at ${rate} Hz:\n${sinks}`);
  }
  return sink;
}
