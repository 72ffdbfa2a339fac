// Writes the icon atlas as one SVG document to standard output: 46 icons of the lucide-static set in
// 96-pixel cells, four per row, white strokes on transparent. rsvg-convert turns it into the PNG.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';

// The icon set's file for each atlas index; the order is the program's IconIndex and must not change.
const ICONS = [
  'scan-line', 'check', 'wifi', 'wifi-off',
  'user', 'file-text', 'cloud', 'clock',
  'arrow-left', 'arrow-right', 'shield-check', 'activity',
  'chevron-down', 'plus', 'minus', 'trash-2',
  'info', 'x', 'upload', 'search',
  'calendar', 'chevron-right', 'folder', 'file',
  'bold', 'italic', 'link', 'image',
  'panel-left', 'command', 'bell', 'play',
  'pause', 'tag', 'undo-2', 'redo-2',
  'heading', 'list', 'square-check', 'code',
  'image-off', 'copy', 'clipboard', 'scissors',
  'settings', 'grip-vertical',
];

const CELL = 96;
const COLUMNS = 4;
const ROWS = 12;
// The set draws on a 24-unit grid with 2-unit strokes. Icons are shown down to about a fifth of the cell
// (19 px), where a 2-unit stroke would thin to 1.5 px and blur away; 2.5 units keeps it near 2 px.
const STROKE_WIDTH = 2.5;
// One unit of margin on each side keeps the widened strokes and the sampler's bilinear taps inside the cell.
const VIEW_BOX = '-1 -1 26 26';

if (ICONS.length !== 46) throw new Error(`expected 46 icons, have ${ICONS.length}`);

const require = createRequire(import.meta.url);
const iconDir = join(dirname(require.resolve('lucide-static/package.json')), 'icons');

function innerMarkup(name) {
  const text = readFileSync(join(iconDir, `${name}.svg`), 'utf8');
  const open = text.indexOf('<svg');
  const openEnd = text.indexOf('>', open);
  const close = text.lastIndexOf('</svg>');
  if (open < 0 || openEnd < 0 || close < openEnd) throw new Error(`${name}.svg: no svg element`);
  return text.slice(openEnd + 1, close).trim();
}

const cells = ICONS.map((name, i) => {
  const x = (i % COLUMNS) * CELL;
  const y = Math.floor(i / COLUMNS) * CELL;
  return `  <svg x="${x}" y="${y}" width="${CELL}" height="${CELL}" viewBox="${VIEW_BOX}" color="#ffffff" ` +
    `fill="none" stroke="currentColor" stroke-width="${STROKE_WIDTH}" stroke-linecap="round" ` +
    `stroke-linejoin="round">\n    <!-- ${i}: ${name} -->\n    ${innerMarkup(name)}\n  </svg>`;
});

process.stdout.write(
  `<svg xmlns="http://www.w3.org/2000/svg" width="${COLUMNS * CELL}" height="${ROWS * CELL}" ` +
  `viewBox="0 0 ${COLUMNS * CELL} ${ROWS * CELL}">\n${cells.join('\n')}\n</svg>\n`);
