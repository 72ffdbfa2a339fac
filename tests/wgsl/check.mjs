// The real-WebGPU check: compiles the WGSL module, builds the nine pipelines with the renderer's exact
// layouts (for both target formats the renderer can use), renders every probe scene from the instance
// bytes the CPU device drew, and compares the pixels within 2/255 per channel.
//
// Usage: node check.mjs PROBE_PROGRAM   (runs the program to get the scenes and the CPU pixels)
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { buildRenderer, checked, openDevice, readTexture } from './gpu.mjs';

const TOLERANCE = 2;

function decode(b64) { return new Uint8Array(Buffer.from(b64, 'base64')); }

async function renderProbe(device, r, probe) {
  const textures = {};
  const upload = (name, width, height, format, data) => {
    const t = device.createTexture({ label: name, size: [width, height, 1], format,
      usage: GPUTextureUsage.COPY_DST | GPUTextureUsage.TEXTURE_BINDING });
    const bpp = format === 'r8unorm' ? 1 : 4;
    device.queue.writeTexture({ texture: t }, data, { offset: 0, bytesPerRow: width * bpp, rowsPerImage: height },
      [width, height, 1]);
    return t;
  };
  const atlas = upload('orvel-icon-atlas', probe.icon_atlas.width, probe.icon_atlas.height, 'rgba8unorm',
    decode(probe.icon_atlas.data));
  for (const t of probe.textures) textures[t.name] = upload(t.name, t.width, t.height, t.format, decode(t.data));
  for (const t of probe.targets) {
    textures[t.name] = device.createTexture({ label: t.name, size: [t.width, t.height, 1], format: 'rgba8unorm',
      usage: GPUTextureUsage.RENDER_ATTACHMENT | GPUTextureUsage.TEXTURE_BINDING | GPUTextureUsage.COPY_SRC });
  }
  const globalsBuf = device.createBuffer({ label: 'orvel-globals', size: 16,
    usage: GPUBufferUsage.UNIFORM | GPUBufferUsage.COPY_DST });
  const group0 = device.createBindGroup({ label: 'orvel-bind-group', layout: r.bindLayout, entries: [
    { binding: 0, resource: { buffer: globalsBuf } },
    { binding: 1, resource: atlas.createView() },
    { binding: 2, resource: r.sampler },
  ] });
  for (const pass of probe.passes) {
    const target = textures[pass.target];
    device.queue.writeBuffer(globalsBuf, 0, new Float32Array([target.width, target.height, 0, 0]));
    const enc = device.createCommandEncoder({ label: 'orvel-encoder' });
    const rp = enc.beginRenderPass({ label: 'orvel-pass', colorAttachments: [{
      view: target.createView(), loadOp: 'clear', storeOp: 'store',
      clearValue: { r: pass.clear[0], g: pass.clear[1], b: pass.clear[2], a: pass.clear[3] } }] });
    for (const d of pass.draws) {
      rp.setPipeline(r.pipelines[d.pipeline]);
      rp.setBindGroup(0, group0);
      if (d.image) {
        rp.setBindGroup(1, device.createBindGroup({ label: d.image, layout: r.imageLayout,
          entries: [{ binding: 0, resource: textures[d.image].createView() }] }));
      }
      const bytes = decode(d.instances);
      if (bytes.length) {
        const vb = device.createBuffer({ size: Math.ceil(bytes.length / 4) * 4,
          usage: GPUBufferUsage.VERTEX | GPUBufferUsage.COPY_DST });
        device.queue.writeBuffer(vb, 0, bytes);
        rp.setVertexBuffer(0, vb);
      }
      rp.draw(d.vertex_count, d.instance_count);
    }
    rp.end();
    device.queue.submit([enc.finish()]);
  }
  return readTexture(device, textures.out, probe.width, probe.height);
}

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
    const real = await renderProbe(device, r, probe);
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
