// Copying the selected lines as TSV, with the fields of quorlex-info --tokens, and saving the
// selected output as a file.
'use strict';
/* exported copyPart */

// Gives page: tsv(first, last), saveOutput().
function copyPart(page) {
  const { byId, summary, input, output, HEX2, hex, off, group3, plural, walk, lineText } = page;
  const { selection, setStatus, list } = page;

  // The rows of the token table: the fields quorlex-info --tokens writes.
  const TSV_HEADER = ['line', 'in_offset', 'in_bytes', 'kind', 'out_offset', 'out_length', 'window_pos', 'source', 'overlap', 'text'];
  const TSV_KIND = { header: 'header', group: 'flags', literal: 'literal', reference: 'reference', cut: 'eof' };
  const MAX_COPY = 1000000;

  function tsvRow(d) {
    const bytes = [];
    for (let b = 0; b < d.inLen; b++) bytes.push(HEX2[input[d.inOff + b]]);
    const reference = d.kind === 'reference';
    const source = reference ? d.outOff - d.distance : 0;
    return [
      d.i + 1, d.inOff, bytes.join(' '), TSV_KIND[d.kind],
      d.kind === 'header' ? '' : d.outOff, d.kind === 'header' ? '' : d.outLen,
      reference ? d.position : '', reference ? (source < 0 ? 'zeros' : source) : '',
      reference ? (d.distance < d.outLen ? 1 : 0) : '', lineText(d),
    ].join('\t');
  }

  // The TSV of lines first to last (at most MAX_COPY of them), header row first.
  function tsv(first, last) {
    const rows = [TSV_HEADER.join('\t')];
    const stop = Math.min(last, first + MAX_COPY - 1);
    walk(first, (d) => { rows.push(tsvRow(d)); return d.i < stop; });
    return rows.join('\n') + '\n';
  }

  document.addEventListener('copy', (event) => {
    if (event.target instanceof HTMLInputElement || selection.cursor < 0) return;
    const textSelection = window.getSelection();
    if (textSelection && !textSelection.isCollapsed && String(textSelection).length > 0) return;
    event.clipboardData.setData('text/plain', tsv(selection.first(), selection.last()));
    event.preventDefault();
    const rows = selection.last() - selection.first() + 1;
    setStatus(rows > MAX_COPY ? 'copied the first ' + group3(MAX_COPY) + ' of ' + plural(rows, 'row') + ' as TSV; select fewer for the rest'
      : 'copied ' + plural(rows, 'row') + ' as TSV');
  });
  byId('copy-rows').addEventListener('click', () => {
    window.getSelection().removeAllRanges();
    if (!document.execCommand('copy')) setStatus('the browser refused to copy: use Ctrl+C');
    list.focus();
  });

  function saveOutput() {
    const range = selection.output();
    if (!range) { setStatus('the selection writes no output'); return; }
    const name = summary.input.name.replace(/^.*[\\/]/, '') + '.' + hex(range.start) + '-' + hex(range.end - 1) + '.bin';
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([output.subarray(range.start, range.end)], { type: 'application/octet-stream' }));
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    setStatus('saving output ' + off(range.start) + '–' + off(range.end - 1) + ' (' + plural(range.end - range.start, 'byte') + ') as ' + name);
  }
  byId('save-output').addEventListener('click', saveOutput);

  Object.assign(page, { tsv, saveOutput });
}
