// The charts: the references' lengths, how far back they reach, and the share of literals and
// references along the input. Their bars select what they count.
'use strict';
/* exported chartsPart */

// Draws the charts' notes now and the charts at every layout, as wide as their boxes.
function chartsPart(page) {
  const { byId, inputSize, FORMAT, hex, off, group3, plural, escapeHtml, setStatus } = page;
  const { stats, ALONG, walk, readerOf, selection } = page;

  const CHART_HEIGHT = 130;
  // The largest count sits in a band of its own above the bars, so no bar covers it.
  const PAD = { left: 6, right: 6, top: 16, bottom: 18 };

  // An SVG bar chart as wide as its box: one clickable column per value.
  function bars(element, values, labels, titles, classes) {
    const width = Math.max(120, element.clientWidth);
    const height = CHART_HEIGHT;
    const max = Math.max(1, ...values);
    const column = (width - PAD.left - PAD.right) / values.length;
    const plot = height - PAD.top - PAD.bottom;
    let svg = '<svg width="' + width + '" height="' + height + '" role="img">';
    svg += '<text class="max" x="' + PAD.left + '" y="11">' + group3(max) + (values.length ? ' max' : '') + '</text>';
    svg += '<line x1="' + PAD.left + '" x2="' + (width - PAD.right) + '" y1="' + (height - PAD.bottom) + '" y2="' + (height - PAD.bottom) + '" stroke="#bbb"/>';
    values.forEach((value, i) => {
      const x = PAD.left + i * column;
      svg += '<g class="bin" data-bin="' + i + '"><title>' + escapeHtml(titles[i]) + '</title>';
      svg += '<rect class="hit-area" x="' + x.toFixed(1) + '" y="' + PAD.top + '" width="' + column.toFixed(1) + '" height="' + plot + '"/>';
      let y = height - PAD.bottom;
      for (const [share, cls] of classes(i)) {
        const h = (share / max) * plot;
        y -= h;
        svg += '<rect class="' + cls + '" x="' + (x + 1).toFixed(1) + '" y="' + y.toFixed(1) + '" width="' +
          Math.max(1, column - 2).toFixed(1) + '" height="' + h.toFixed(1) + '"/>';
      }
      svg += '</g>';
      if (labels[i] !== '') {
        // The last label ends at the axis's end, so it is never cut.
        const last = i === values.length - 1 && labels[i].length > 2;
        svg += '<text x="' + (last ? x + column : x + column / 2).toFixed(1) + '" y="' + (height - 5) + '" text-anchor="' +
          (last ? 'end' : 'middle') + '">' + labels[i] + '</text>';
      }
    });
    element.innerHTML = svg + '</svg>';
  }

  const LENGTHS = [];
  for (let length = FORMAT.minMatch; length <= 18; length++) LENGTHS.push(length);

  function renderCharts() {
    const lengths = LENGTHS.map((length) => stats.lengths[length]);
    bars(byId('chart-lengths'), lengths, LENGTHS.map((l) => (l % 3 === 0 ? String(l) : '')),
      LENGTHS.map((l, k) => plural(lengths[k], 'reference') + ' of ' + l + ' bytes: click for the next'),
      (k) => [[lengths[k], 'bar-ref']]);
    const distances = Array.from(stats.distanceBins);
    const distanceTitles = distances.map((n, bin) => {
      const low = 2 ** bin;
      const high = bin === 12 ? FORMAT.windowSize : 2 ** (bin + 1) - 1;
      return plural(n, 'reference') + ' copying from ' + low + (high > low ? ' to ' + high : '') + ' bytes back: click for the next';
    });
    bars(byId('chart-distances'), distances, distances.map((n, bin) => (bin % 3 === 0 ? String(2 ** bin) : '')),
      distanceTitles, (k) => [[distances[k], 'bar-ref']]);
    // Shares, scaled to the tallest column: each column is 100 %.
    const along = [];
    for (let b = 0; b < ALONG; b++) along.push(stats.alongLiterals[b] + stats.alongReferences[b] > 0 ? 1 : 0);
    bars(byId('chart-along'), along, along.map((v, b) => (b === 0 ? '0' : b === ALONG - 1 ? off(inputSize) : '')),
      along.map((v, b) => 'input from ' + off(Math.floor((b * inputSize) / ALONG)) + ': ' +
        plural(stats.alongLiterals[b], 'literal') + ', ' + plural(stats.alongReferences[b], 'reference') + ': click to go there'),
      (b) => {
        const total = stats.alongLiterals[b] + stats.alongReferences[b];
        return total ? [[stats.alongLiterals[b] / total, 'bar-lit'], [stats.alongReferences[b] / total, 'bar-ref']] : [];
      });
    byId('chart-along').querySelector('.max').textContent = '100%';
  }

  // The next reference after the selection that pred accepts, from the start again past the end.
  function nextReferenceWhere(pred, what) {
    let found = -1;
    const visit = (d) => { if (d.kind === 'reference' && pred(d)) { found = d.i; return false; } return true; };
    walk(selection.cursor + 1, visit);
    if (found < 0) walk(0, visit);
    if (found < 0) { setStatus('no reference ' + what); return; }
    selection.select(found);
    setStatus('the next reference ' + what);
  }

  function onChart(id, pick) {
    byId(id).addEventListener('click', (event) => {
      const bin = event.target.closest('.bin');
      if (bin) pick(Number(bin.dataset.bin));
    });
  }
  onChart('chart-lengths', (k) => nextReferenceWhere((d) => d.outLen === LENGTHS[k], 'of ' + LENGTHS[k] + ' bytes'));
  onChart('chart-distances', (bin) => nextReferenceWhere((d) => Math.min(12, 31 - Math.clz32(d.distance)) === bin,
    'copying from ' + 2 ** bin + (bin < 12 ? ' to ' + (2 ** (bin + 1) - 1) : '') + ' bytes back'));
  onChart('chart-along', (b) => {
    const from = Math.floor((b * inputSize) / ALONG);
    const i = readerOf(from);
    if (i < 0) { setStatus('no line reads input ' + off(from)); return; }
    selection.select(i, { place: 'in=' + hex(from) });
  });

  function chartNotes() {
    const lengthsNote = document.createElement('div');
    lengthsNote.className = 'note';
    lengthsNote.textContent = plural(stats.references, 'reference') + ', ' + group3(stats.overlaps) + ' overlapping their own output';
    byId('chart-lengths').after(lengthsNote);
    const share = stats.references > 0 ? (100 * stats.zeroReferences) / stats.references : 0;
    const byteShare = stats.referenceBytes > 0 ? (100 * stats.zeroBytes) / stats.referenceBytes : 0;
    const distanceNote = document.createElement('div');
    distanceNote.className = 'note';
    distanceNote.dataset.key = 'zero-share';
    distanceNote.dataset.value = String(stats.zeroReferences);
    distanceNote.textContent = 'distance back from the write position (log scale); ' + share.toFixed(1) +
      '% of references (' + byteShare.toFixed(1) + '% of copied bytes) read never-written zero cells';
    byId('chart-distances').after(distanceNote);
    const alongNote = document.createElement('div');
    alongNote.className = 'note';
    alongNote.innerHTML = 'share of tokens by input offset: <span style="color:var(--lit)">■</span> literals <span style="color:var(--ref)">■</span> references';
    byId('chart-along').after(alongNote);
  }

  chartNotes();
  page.onLayout(renderCharts);
}
