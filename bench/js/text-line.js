#!/usr/bin/env node
// Text benchmark, against the virtual pad: host CPU and wall time per
// full-width line drawn and sent (drawText at x 0 of a text as wide as the
// display allows), in the pad's built-in font and in shaped host fonts for
// several scripts; and, apart, the measuring call alone (getTextWidth), which
// is what the rendering costs without the transfer.
//
//   tovarine-virtual-pad --pads 1 -- node bench/js/text-line.js [LINES]
//
// CPU is this process's user + system time (process.cpuUsage): the library,
// the binding and the client side of the hidraw calls. The virtual pad
// answers in its own process, whose time is not counted; through umockdev
// every report exchange is a round trip to it (about 150 us), so the wall
// times are an upper bound for a real pad, the CPU times are not.
'use strict';
const path = require('path');
const root = path.join(__dirname, '..', '..');
const addon = require(root);

const lines = Number(process.argv[2] || 200);
if (!process.env.TOVARINE_VIRTUAL_PAD_SOCKET) {
  console.error('run under the virtual pad: tovarine-virtual-pad --pads 1 -- node bench/js/text-line.js');
  process.exit(2);
}

const NOTO = '/usr/share/fonts/truetype/noto';
const CASES = [
  ['built-in font, Latin', null, 'Please sign below, Mr. Novak: total 12,50 EUR paid by card '],
  ['shaped, Latin (Noto Sans 16)', { file: `${NOTO}/NotoSans-Regular.ttf`, size: 16 },
    'Please sign below, Mr. Novak: total 12,50 EUR paid by card '],
  ['shaped, Arabic (Noto Sans Arabic 16)', { file: `${NOTO}/NotoSansArabic-Regular.ttf`, size: 16 },
    'يرجى التوقيع هنا على الشاشة من فضلك '],
  ['shaped, Devanagari (Noto Sans Devanagari 16)', { file: `${NOTO}/NotoSansDevanagari-Regular.ttf`, size: 16 },
    'कृपया यहाँ हस्ताक्षर करें धन्यवाद '],
  ['shaped, Chinese (Noto Sans CJK SC 16)', { family: 'Noto Sans CJK SC', size: 16 }, '请在此处签名谢谢您的光临'],
  ['shaped, mixed with fallback (Noto Sans 16)', { family: 'Noto Sans', size: 16 }, 'Total 12,50 € مرحبا 你好 שלום '],
];

// The longest repetition of `sample` that still fits the display's width.
function fullWidthLine(device, sample, width) {
  const characters = [...sample.repeat(20)];
  let low = 1;
  let high = characters.length;
  while (low < high) {
    const middle = Math.ceil((low + high) / 2);
    if (device.getTextWidth(characters.slice(0, middle).join('')) <= width) low = middle;
    else high = middle - 1;
  }
  return characters.slice(0, low).join('');
}

function perLine(count, body) {
  const cpu = process.cpuUsage();
  const start = process.hrtime.bigint();
  for (let i = 0; i < count; ++i) body();
  const wall = Number(process.hrtime.bigint() - start) / 1e3 / count;
  const used = process.cpuUsage(cpu);
  return { cpu: (used.user + used.system) / count, wall };
}

const manager = new addon.DeviceManager();
const [device] = manager.getAttachedDevices();
device.open();
const { width } = device.getDisplayInfo();
console.log(`${lines} lines per case, display ${width} px wide; times in microseconds per line`);
console.log('case'.padEnd(48), 'width', 'chunks'.padStart(6), 'draw+send CPU'.padStart(14), 'wall'.padStart(8),
  'measure CPU'.padStart(12));
for (const [name, font, sample] of CASES) {
  device.setTextFont(font);
  const text = fullWidthLine(device, sample, width);
  for (let i = 0; i < 5; ++i) device.drawText(text, 0, 0);  // warm: fallback fonts opened, caches filled
  const drawn = perLine(lines, () => device.drawText(text, 0, 0));
  const measured = perLine(lines * 5, () => device.getTextWidth(text));
  const lineWidth = device.getTextWidth(text);
  const chunks = Math.ceil((lineWidth * device.getTextHeight(text)) / 16312);
  console.log(name.padEnd(48), String(lineWidth).padStart(5), String(chunks).padStart(6),
    drawn.cpu.toFixed(0).padStart(14), drawn.wall.toFixed(0).padStart(8), measured.cpu.toFixed(0).padStart(12));
}
device.setTextFont(null);
device.close();
manager.destroy();
process.exit(0);
