// The heat map: the bits spent on each output byte (a literal 9, a reference 17 over its length),
// as the colours of the output bytes, which the output pane takes from here, and as a strip
// beside them that covers the whole file and frames the part the pane shows.
'use strict';
/* exported heatPart */

// Gives page: heat (colour, bitsOf, cells, setCells); draws its legend now and its strip at every
// layout and whenever the output pane is drawn.
function heatPart(page) {
  const { byId, outputSize, hex, stats, HEAT, heatOf, writerOf, selection, outHex } = page;

  // A literal costs its byte and its flag bit; a reference its two bytes and its flag bit,
  // spread over the bytes it writes.
  const LITERAL_BITS = 9;
  const REFERENCE_BITS = 17;
  const bitsOf = (d) => (d.kind === 'literal' ? LITERAL_BITS : REFERENCE_BITS / d.outLen);
  const LEAST_BITS = REFERENCE_BITS / 18;
  // Cheap bytes cool, dear ones hot, on a logarithmic scale.
  function heatColour(bits) {
    const t = Math.max(0, Math.min(1, Math.log(bits / LEAST_BITS) / Math.log(LITERAL_BITS / LEAST_BITS)));
    return 'hsl(' + Math.round(220 - 220 * t) + ', 75%, ' + Math.round(88 - 10 * t) + '%)';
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
  };

  function renderHeatLegend() {
    const legend = byId('heat-legend');
    const swatch = (bits, what) => '<span><span class="swatch" data-bits="' + bits.toFixed(2) + '" style="background:' + heatColour(bits) +
      '"></span>' + bits.toFixed(2) + ' ' + what + '</span> ';
    legend.innerHTML = 'bits per byte:' + swatch(LEAST_BITS, '(18-byte copy)') + swatch(REFERENCE_BITS / 3, '(3-byte copy)') +
      swatch(LITERAL_BITS, '(literal)') + '<label><input type="checkbox" id="heat-toggle" checked> colour the bytes (h)</label>';
    byId('heat-toggle').addEventListener('change', (event) => heat.setCells(event.target.checked));
  }

  const heatCanvas = byId('heat');
  // Output bytes in heat bucket b.
  const bucketBytes = (b) => Math.floor(((b + 1) * outputSize) / HEAT) - Math.floor((b * outputSize) / HEAT);

  function drawHeat() {
    const scale = window.devicePixelRatio || 1;
    const height = Math.max(1, Math.round(heatCanvas.clientHeight * scale));
    const width = Math.max(1, Math.round(heatCanvas.clientWidth * scale));
    heatCanvas.width = width;
    heatCanvas.height = height;
    const context = heatCanvas.getContext('2d');
    context.fillStyle = '#eee';
    context.fillRect(0, 0, width, height);
    if (outputSize === 0) return;
    for (let y = 0; y < height; y++) {
      // The buckets under this pixel row; a short output has fewer bytes than rows.
      let from = Math.floor((y * HEAT) / height);
      let to = Math.max(from + 1, Math.floor(((y + 1) * HEAT) / height));
      let bytes = 0;
      for (let b = from; b < to; b++) bytes += bucketBytes(b);
      if (bytes === 0) {
        from = heatOf(Math.floor((y * outputSize) / height));
        to = from + 1;
        bytes = bucketBytes(from);
      }
      let bits = 0;
      for (let b = from; b < to; b++) bits += stats.heatBits[b];
      context.fillStyle = heatColour(bits / Math.max(1, bytes));
      context.fillRect(0, y, width, 1);
    }
    // Where the output pane is.
    const first = outHex.firstVisible() * outHex.perRow;
    const last = Math.min(outputSize, first + outHex.visibleRows() * outHex.perRow);
    context.strokeStyle = 'rgba(0, 0, 0, .8)';
    context.lineWidth = Math.max(1, scale);
    const top = Math.floor((first / outputSize) * height);
    const bottom = Math.max(top + 2, Math.ceil((last / outputSize) * height));
    context.strokeRect(0.5, top + 0.5, width - 1, bottom - top - 1);
  }

  heatCanvas.addEventListener('click', (event) => {
    if (outputSize === 0) return;
    const box = heatCanvas.getBoundingClientRect();
    const at = Math.min(outputSize - 1, Math.floor(((event.clientY - box.top) / box.height) * outputSize));
    selection.flashAt = at;
    selection.select(writerOf(at), { place: 'out=' + hex(at), hex: false });
    outHex.show(Math.floor(at / outHex.perRow), false);
  });

  renderHeatLegend();
  outHex.view.onRender = () => drawHeat();
  page.onLayout(drawHeat);
  page.heat = heat;
}
