// The real-WebGPU check: compiles the WGSL module, builds the nine pipelines with the renderer's exact
// layouts (for both target formats the renderer can use), renders every probe scene from the instance
// bytes the CPU device drew, and compares the pixels within 2/255 per channel.
//
// Usage: node check.mjs PROBE_PROGRAM   (runs the program to get the scenes and the CPU pixels)
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { buildRenderer, openDevice, prepareScene, readTexture } from './gpu.mjs';

const TOLERANCE = 2;

function decode(b64) { return new Uint8Array(Buffer.from(b64, 'base64')); }

function compare(probe, real) {
  const cpu = decode(probe.expected);
  let worst = 0, where = -1, bad = 0;
  for (let i = 0; i < cpu.length; ++i) {
    const d = Math.abs(cpu[i] - real[i]);
    if (d > worst) { worst = d; where = i; }
    if (d > TOLERANCE) ++bad;
  }
  const px = where >> 2, x = px % probe.width, y = (px / probe.width) | 0;
  const at = (a) => Array.from(a.subarray(px * 4, px * 4 + 4)).join(',');
  const detail = worst ? ` (at ${x},${y}: cpu ${at(cpu)} real ${at(real)})` : '';
  console.log(`${bad ? 'FAIL' : 'ok  '} ${probe.name}: max difference ${worst}/255, ${bad} channels over ${TOLERANCE}${detail}`);
  return bad === 0;
}

async function main() {
  const program = process.argv[2];
  if (!program || program === '--help') {
    console.log('usage: node check.mjs PROBE_PROGRAM');
    process.exit(program ? 0 : 2);
  }
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'orvl-wgsl-'));
  const file = path.join(dir, 'probes.json');
  execFileSync(program, [file], { stdio: 'inherit' });
  const scenes = JSON.parse(fs.readFileSync(file, 'utf8'));
  fs.rmSync(dir, { recursive: true, force: true });

  const { device, errors } = await openDevice();
  // Every pipeline must build for both formats the surface may have.
  for (const format of ['bgra8unorm', 'rgba8unorm']) await buildRenderer(device, scenes.wgsl, format);
  console.log('ok   the module compiles and all nine pipelines build without a validation error');
  const r = await buildRenderer(device, scenes.wgsl, 'rgba8unorm');
  let ok = true;
  for (const probe of scenes.probes) {
    const scene = prepareScene(device, r, probe);
    await scene.frame();
    const real = await readTexture(device, scene.out, probe.width, probe.height);
    ok = compare(probe, real) && ok;
  }
  if (errors.length) {
    for (const e of errors) console.log(`uncaptured error: ${e}`);
    ok = false;
  }
  device.destroy();
  process.exit(ok ? 0 : 1);
}

main().catch((e) => { console.error(e.message ?? e); process.exit(1); });
