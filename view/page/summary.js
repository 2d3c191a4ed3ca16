// The summary: the header, the sizes, the groups, literals and references, the ratio and how the
// stream ends, with a warning for each thing in the stream that looks damaged, and a note for
// what the format allows but a reader may not expect.
'use strict';
/* exported summaryPart */

// Draws the summary and its warnings once, as the page is built.
function summaryPart(page) {
  const { byId, summary, inputSize, outputSize, FORMAT, hex, off, inOff, group3, plural, inputTitle } = page;
  const { header, groupItem, stats, end, tailBytes } = page;

  function endingText() {
    switch (end) {
      case 'short-header':
        return 'no header: the input has ' + plural(inputSize, 'byte') + ', fewer than ' + FORMAT.headerSize;
      case 'clean':
        return 'cleanly, at the end of the last group';
      case 'cut':
        if (stats.cut.short) return 'cut: the input ends at ' + inOff(stats.cut.input) + ', output ' + off(stats.cut.output) + ', too few bytes for another group';
        return 'cut: "### EOF" at input ' + inOff(stats.cut.input) + ', output ' + off(stats.cut.output) +
          ' (line ' + group3(stats.cut.item + 1) + ')';
      case 'tail':
        return 'with an ignored tail of ' + plural(tailBytes, 'byte') + ' at input ' + inOff(inputSize - tailBytes);
    }
    return end;
  }

  function renderSummary() {
    byId('title').textContent = inputTitle(summary);
    document.title = 'quorlex-view: ' + inputTitle(summary);
    const ratio = inputSize > 0 ? outputSize / inputSize : 0;
    const rows = [
      ['header', 'header', header === null ? 'none' : hex(header, 8) + ' (' + group3(header) + ')', header, header !== null && header !== outputSize],
      ['input-size', 'input', plural(inputSize, 'byte'), inputSize],
      ['output-size', 'output', plural(outputSize, 'byte'), outputSize],
      ['groups', 'groups', group3(stats.groups), stats.groups],
      ['literals', 'literals', group3(stats.literals), stats.literals],
      ['references', 'references', group3(stats.references), stats.references],
      ['ratio', 'ratio', inputSize > 0 ? ratio.toFixed(3) + ' bytes out per byte in' : 'none', ratio.toFixed(3)],
      ['ending', 'ends', endingText(), end, end === 'cut' || end === 'tail'],
    ];
    const list = byId('summary');
    for (const [key, label, text, value, warn] of rows) {
      const dt = document.createElement('dt');
      dt.textContent = label;
      const dd = document.createElement('dd');
      dd.dataset.key = key;
      dd.dataset.value = String(value);
      dd.textContent = text;
      if (warn) dd.className = 'warn';
      list.append(dt, dd);
    }
    const warnings = [];
    if (header !== null && header !== outputSize) {
      warnings.push(['header', 'the header says ' + plural(header, 'byte') + ', but ' + group3(outputSize) + ' were decoded']);
    }
    if (end === 'cut' && stats.cut.short) {
      warnings.push(['cut', 'the stream is cut: the input ends before its header\'s length, with too few bytes for another group']);
    } else if (end === 'cut') {
      warnings.push(['cut', 'the stream is cut inside its last group: the input ends at token ' +
        (stats.cut.item - groupItem[stats.cut.group]) + ' of ' + FORMAT.tokensPerGroup]);
    }
    if (end === 'tail') warnings.push(['tail', plural(tailBytes, 'byte') + ' at the end, too few for a group, are never decoded']);
    // The window starts as zeros, so copying cells never written is the format used as intended
    // (the packer does it for runs of zeros) in a stream that is otherwise whole; beside a header
    // that disagrees or a cut, it is more likely part of the damage.
    if (stats.zeroReferences > 0) {
      const whole = header === outputSize && end === 'clean';
      warnings.push(['zero-cells', plural(stats.zeroReferences, 'reference') + (stats.zeroReferences === 1 ? ' reads' : ' read') +
        ' window cells never written, which hold zeros (' + plural(stats.zeroBytes, 'byte') + ')', whole ? 'note' : 'warning']);
    }
    const ul = byId('warnings');
    for (const [key, text, kind] of warnings) {
      const li = document.createElement('li');
      li.dataset.key = key;
      li.dataset.kind = kind || 'warning';
      if (kind === 'note') li.className = 'note';
      li.textContent = text;
      ul.append(li);
    }
  }

  renderSummary();
}
