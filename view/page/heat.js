// The heat map: the bits spent on each output byte (a literal 9, a reference 17 over its length),
// as the colours of the output bytes, which the output pane takes from here, and as a strip
// beside them that covers the whole file, frames the part the pane shows, and has an axis and a
// readout of the bits a byte at the pointer, in view and over the whole output.
'use strict';
/* exported heatPart */

// Gives page: heat (colour, bitsOf, cells, setCells, redraw); draws its legend now and its strip
// at every layout and whenever the output pane is drawn.
function heatPart(page) {
  const { byId, outputSize, hex, off, stats, HEAT, heatOf, writerOf, walk, isToken, selection, outHex, theme } = page;

  // A literal costs its byte and its flag bit; a reference its two bytes and its flag bit,
  // spread over the bytes it writes.
  const LITERAL_BITS = 9;
  const REFERENCE_BITS = 17;
  const bitsOf = (d) => (d.kind === 'literal' ? LITERAL_BITS : REFERENCE_BITS / d.outLen);
  const LEAST_BITS = REFERENCE_BITS / 18;
  // Where bits fall on the scale, 0 to 1: cheap bytes cool, dear ones hot, on a logarithmic scale.
  const scaleOf = (bits) => Math.max(0, Math.min(1, Math.log(bits / LEAST_BITS) / Math.log(LITERAL_BITS / LEAST_BITS)));
  // Light colours under dark text, or dark ones under light text, so the marks over them show.
  function heatColour(bits) {
    const t = scaleOf(bits);
    const light = theme.dark() ? Math.round(22 + 10 * t) : Math.round(88 - 10 * t);
    return 'hsl(' + Math.round(220 - 220 * t) + ', ' + (theme.dark() ? 50 : 75) + '%, ' + light + '%)';
  }

  const heat = {
    // Whether the output pane shows each byte in the colour of its cost.
    cells: true,
    colour: heatColour,
    bitsOf,
    setCells(shown) {
      heat.cells = shown;
      byId('heat-toggle').checked = shown;
      outHex.render();
    },
    redraw() { renderHeatLegend(); drawHeat(); outHex.render(); },
  };

  // The whole scale as one bar, with a tick and a figure for each kind of token, and the readout.
  const MARKS = [[LEAST_BITS, '18-byte copy'], [REFERENCE_BITS / 6, '6-byte copy'], [REFERENCE_BITS / 3, '3-byte copy'], [LITERAL_BITS, 'literal']];
  let readout = null;
  let pointer = null;
  function renderHeatLegend() {
    const legend = byId('heat-legend');
    const checked = heat.cells ? ' checked' : '';
    const stops = [];
    for (let k = 0; k <= 10; k++) stops.push(heatColour(LEAST_BITS * (LITERAL_BITS / LEAST_BITS) ** (k / 10)) + ' ' + k * 10 + '%');
    const ticks = MARKS.map(([bits, what]) => '<span class="tick swatch" data-bits="' + bits.toFixed(2) + '" title="' + bits.toFixed(2) + ' bits a byte: ' + what +
      '" style="left:' + (100 * scaleOf(bits)).toFixed(1) + '%;background:' + heatColour(bits) + '"></span>').join('');
    const labels = MARKS.map(([bits]) => '<span style="left:' + (100 * scaleOf(bits)).toFixed(1) + '%">' + bits.toFixed(2) + '</span>').join('');
    legend.innerHTML = '<span>bits a byte</span><span class="scale-box"><span class="scale" title="18-byte copy, 6-byte copy, 3-byte copy, literal" style="background:linear-gradient(to right, ' +
      stops.join(', ') + ')">' + ticks + '<span class="pointer" hidden></span></span><br><span class="scale-labels">' + labels + '</span></span>' +
      '<label><input type="checkbox" id="heat-toggle"' + checked + '> colour (h)</label><span class="heat-readout"></span>';
    byId('heat-toggle').addEventListener('change', (event) => heat.setCells(event.target.checked));
    readout = legend.querySelector('.heat-readout');
    pointer = legend.querySelector('.pointer');
  }

  const heatCanvas = byId('heat');
  // Output bytes in heat bucket b.
  const bucketBytes = (b) => Math.floor(((b + 1) * outputSize) / HEAT) - Math.floor((b * outputSize) / HEAT);
  // The bits a byte of the buckets under pixel row y of a strip height high, and their bytes.
  function bucketsAt(y, height) {
    let from = Math.floor((y * HEAT) / height);
    let to = Math.max(from + 1, Math.floor(((y + 1) * HEAT) / height));
    let bytes = 0;
    for (let b = from; b < to; b++) bytes += bucketBytes(b);
    if (bytes === 0) {
      // A short output has fewer bytes than rows.
      from = heatOf(Math.floor((y * outputSize) / height));
      to = from + 1;
      bytes = bucketBytes(from);
    }
    let bits = 0;
    for (let b = from; b < to; b++) bits += stats.heatBits[b];
    return { bits: bits / Math.max(1, bytes), start: Math.floor((from * outputSize) / HEAT), end: Math.floor((to * outputSize) / HEAT) };
  }

  let hoverY = -1;
  function drawHeat() {
    const scale = window.devicePixelRatio || 1;
    const height = Math.max(1, Math.round(heatCanvas.clientHeight * scale));
    const width = Math.max(1, Math.round(heatCanvas.clientWidth * scale));
    heatCanvas.width = width;
    heatCanvas.height = height;
    const context = heatCanvas.getContext('2d');
    context.fillStyle = theme.dark() ? '#2a2e33' : '#eee';
    context.fillRect(0, 0, width, height);
    if (outputSize === 0) return;
    for (let y = 0; y < height; y++) {
      context.fillStyle = heatColour(bucketsAt(y, height).bits);
      context.fillRect(0, y, width, 1);
    }
    // The axis: a tick at every eighth of the output, longer at the quarters.
    context.fillStyle = theme.dark() ? '#e3e5e8' : '#1d1f21';
    for (let k = 1; k < 8; k++) {
      const y = Math.round((k * height) / 8);
      context.fillRect(0, y, (k % 2 ? 3 : 6) * scale, Math.max(1, scale));
    }
    // Where the output pane is.
    const first = outHex.firstVisible() * outHex.perRow;
    const last = Math.min(outputSize, first + outHex.visibleRows() * outHex.perRow);
    context.strokeStyle = theme.dark() ? 'rgba(255, 255, 255, .9)' : 'rgba(0, 0, 0, .8)';
    context.lineWidth = Math.max(1, scale);
    const top = Math.floor((first / outputSize) * height);
    const bottom = Math.max(top + 2, Math.ceil((last / outputSize) * height));
    context.strokeRect(0.5, top + 0.5, width - 1, bottom - top - 1);
    if (hoverY >= 0) {
      context.fillRect(0, Math.round(hoverY * scale), width, Math.max(1, scale));
    }
    showReadout();
  }

  // The bits a byte of output [start, end), counted from the tokens that wrote it.
  function bitsBetween(start, end) {
    let bits = 0;
    const writer = writerOf(start);
    if (writer < 0 || end <= start) return 0;
    walk(writer, (t) => {
      if (!isToken(t)) return true;
      if (t.outOff >= end) return false;
      bits += bitsOf(t) * (Math.min(end, t.outOff + t.outLen) - Math.max(start, t.outOff));
      return true;
    });
    return bits / (end - start);
  }
  const wholeBits = outputSize > 0 ? (LITERAL_BITS * stats.literals + REFERENCE_BITS * stats.references) / outputSize : 0;

  // The readout: the region at the pointer, when it is over the strip, the part in view, the
  // whole output.
  function showReadout() {
    if (!readout || outputSize === 0) return;
    const first = outHex.firstVisible() * outHex.perRow;
    const last = Math.min(outputSize, first + outHex.visibleRows() * outHex.perRow);
    let text = 'in view ' + bitsBetween(first, last).toFixed(2) + ', whole ' + wholeBits.toFixed(2);
    pointer.hidden = hoverY < 0;
    if (hoverY >= 0) {
      const region = bucketsAt(Math.floor(hoverY), Math.max(1, heatCanvas.clientHeight));
      text = 'at ' + off(region.start) + '–' + off(Math.max(region.start, region.end - 1)) + ' ' + region.bits.toFixed(2) + ' · ' + text;
      pointer.style.left = (100 * scaleOf(region.bits)).toFixed(1) + '%';
    }
    readout.textContent = text;
    readout.title = 'bits a byte ' + text;
  }

  heatCanvas.addEventListener('mousemove', (event) => {
    hoverY = event.clientY - heatCanvas.getBoundingClientRect().top;
    drawHeat();
  });
  heatCanvas.addEventListener('mouseleave', () => { hoverY = -1; drawHeat(); });
  heatCanvas.addEventListener('click', (event) => {
    if (outputSize === 0) return;
    const box = heatCanvas.getBoundingClientRect();
    const at = Math.min(outputSize - 1, Math.floor(((event.clientY - box.top) / box.height) * outputSize));
    selection.flashAt = at;
    selection.select(writerOf(at), { place: 'out=' + hex(at), hex: false, jump: true });
    outHex.showByte(at, 'jump');
  });

  renderHeatLegend();
  theme.onChange(heat.redraw);
  outHex.view.onRender = () => drawHeat();
  page.onLayout(drawHeat);
  page.heat = heat;
}
