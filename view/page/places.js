// Going to a place: the boxes that find an output offset, an input offset or a log line, and the
// links (#line=, #out=, #in=) that open the report there.
'use strict';
/* exported placesPart */

// Gives page: openPlace(), which goes to the place the address names, if it names one.
function placesPart(page) {
  const { byId, inputSize, outputSize, hex, off, plural, count, end, readerOf, writerOf } = page;
  const { selection, setStatus, list, outHex } = page;

  function parseNumber(text, radix) {
    const clean = text.trim().replace(/^0x/i, '');
    if (clean === '' || !(radix === 16 ? /^[0-9a-f]+$/i : /^[0-9]+$/).test(clean)) return NaN;
    return parseInt(clean, radix);
  }

  function findOutput(at) {
    if (at >= outputSize) { setStatus('the output has ' + plural(outputSize, 'byte')); return; }
    selection.flashAt = at;
    selection.select(writerOf(at), { place: 'out=' + hex(at), hex: false });
    outHex.show(Math.floor(at / outHex.perRow), false);
  }
  function findInput(at) {
    if (at >= inputSize) { setStatus('the input has ' + plural(inputSize, 'byte')); return; }
    const i = readerOf(at);
    if (i < 0) {
      const last = count - 1;
      if (last >= 0) selection.select(last, { place: 'in=' + hex(at) });
      setStatus(end === 'tail' ? 'input ' + off(at) + ' is in the ignored tail' : 'no line reads input ' + off(at));
      return;
    }
    selection.select(i, { place: 'in=' + hex(at) });
  }
  function findLine(line) {
    if (line < 1 || line > count) { setStatus('the trace has ' + plural(count, 'line')); return; }
    selection.select(line - 1);
  }

  function onFind(id, radix, find) {
    byId(id).addEventListener('submit', (event) => {
      event.preventDefault();
      const value = parseNumber(event.target.elements.q.value, radix);
      list.focus();
      if (Number.isNaN(value)) { setStatus('not a ' + (radix === 16 ? 'hexadecimal' : 'decimal') + ' number'); return; }
      setStatus('');
      find(value);
    });
  }
  onFind('find-output', 16, findOutput);
  onFind('find-input', 16, findInput);
  onFind('find-line', 10, findLine);

  // #line=N (decimal), #out=X and #in=X (hexadecimal, as the page shows offsets).
  function openPlace() {
    const match = /^#(line|out|in)=([0-9a-fA-Fx]+)(?:-([0-9]+))?$/.exec(location.hash);
    if (!match) return false;
    const value = parseNumber(match[2], match[1] === 'line' ? 10 : 16);
    if (Number.isNaN(value)) return false;
    if (match[1] === 'line') {
      findLine(value);
      if (match[3] && Number(match[3]) >= value && Number(match[3]) <= count) selection.select(Number(match[3]) - 1, { extend: true });
    } else if (match[1] === 'out') findOutput(value);
    else findInput(value);
    return true;
  }
  window.addEventListener('hashchange', openPlace);

  page.openPlace = openPlace;
}
