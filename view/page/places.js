// Going to a place: the boxes that find an output offset, an input offset or a log line, and the
// links (#line=, #out=, #in=, each of one place or a range) that open the report there. Every
// offset the page shows is a place a link can name; a link the page cannot follow says so, and
// the address then names where the page is.
'use strict';
/* exported placesPart */

// Gives page: openPlace(), which goes to the place the address names, if it names one.
function placesPart(page) {
  const { byId, inputSize, inputBase, outputSize, hex, off, plural, count, end, readerOf, writerOf } = page;
  const { selection, setStatus, list, outHex, tailBytes } = page;

  function parseNumber(text, radix) {
    const clean = text.trim().replace(/^0x/i, '');
    if (clean === '' || !(radix === 16 ? /^[0-9a-f]+$/i : /^[0-9]+$/).test(clean)) return NaN;
    return parseInt(clean, radix);
  }

  // Each find returns the reason it could not go there, or '' when it went. Options are select's.
  function findOutput(at, last, options) {
    const past = Math.max(at, last === undefined ? at : last);
    if (past > outputSize) return 'output ' + off(past) + ' is past the output\'s end (' + plural(outputSize, 'byte') + ')';
    const opts = Object.assign({ hex: false }, options);
    if (at === outputSize) {
      // Where the output ends: the last line, the "### EOF" of a cut stream.
      selection.select(count - 1, Object.assign(opts, { place: 'out=' + hex(at) }));
      if (outputSize > 0) outHex.showByte(at - 1, 'jump');
      return '';
    }
    selection.flashAt = at;
    if (last === undefined || last === at) {
      selection.select(writerOf(at), Object.assign(opts, { place: 'out=' + hex(at) }));
    } else {
      const [start, stop] = [Math.min(at, last), Math.min(outputSize - 1, Math.max(at, last))];
      const place = 'out=' + hex(start) + '-' + hex(stop);
      selection.selectRange(writerOf(start), writerOf(stop), Object.assign(opts, { place, keepRange: true }));
      selection.outRange = { start, end: stop + 1 };
      selection.repaint();
    }
    outHex.showByte(at, 'jump');
    return '';
  }
  // Input offsets are the container's, counted from the input's base.
  function findInput(from, to, options) {
    const at = from - inputBase;
    const last = to === undefined ? at : to - inputBase;
    if (at < 0 || last < 0) return 'input ' + off(inputBase + Math.min(at, last)) + ' is before the stream, which starts at ' + off(inputBase);
    if (at > inputSize || last > inputSize) return 'input ' + off(inputBase + Math.max(at, last)) + ' is past the input\'s end (' + plural(inputSize, 'byte') + ')';
    const place = 'in=' + hex(from) + (last !== at ? '-' + hex(inputBase + last) : '');
    const lineOf = (offset) => {
      const i = readerOf(offset);
      // The end of the input and a tail no line reads belong to the last line.
      return i >= 0 ? i : count - 1;
    };
    if (count === 0) return 'no line reads input ' + off(from);
    if (last === at) selection.select(lineOf(at), Object.assign({}, options, { place }));
    else selection.selectRange(lineOf(Math.min(at, last)), lineOf(Math.max(at, last)), Object.assign({}, options, { place }));
    if (end === 'tail' && at >= inputSize - tailBytes && at < inputSize) {
      setStatus('input ' + off(from) + ' is in the ignored tail, after the last line');
    }
    return '';
  }
  function findLine(line, other, options) {
    const last = other === undefined ? line : other;
    if (line < 1 || line > count || last < 1 || last > count) return 'line ' + Math.max(line, last) + ' is not in the trace, which has ' + plural(count, 'line');
    if (last === line) selection.select(line - 1, options);
    else selection.selectRange(line - 1, last - 1, options);
    return '';
  }

  function onFind(id, radix, find) {
    byId(id).addEventListener('submit', (event) => {
      event.preventDefault();
      const value = parseNumber(event.target.elements.q.value, radix);
      list.focus();
      if (Number.isNaN(value)) { setStatus('not a ' + (radix === 16 ? 'hexadecimal' : 'decimal') + ' number', 'error'); return; }
      setStatus('');
      const reason = find(value, undefined, { jump: true });
      if (reason) setStatus(reason, 'error');
    });
  }
  onFind('find-output', 16, findOutput);
  onFind('find-input', 16, findInput);
  onFind('find-line', 10, findLine);

  // #line=N or #line=N-M (decimal), #out=X and #in=X, or X-Y (hexadecimal, as the page shows
  // offsets, with or without 0x); the names in any case, the range either way round, and the
  // dash of a range as the page writes it (–) too.
  const PLACE = /^(line|out|in|diff)=(?:0x)?([0-9a-f]+)(?:[-–](?:0x)?([0-9a-f]+))?$/i;
  function openPlace() {
    let hash = location.hash.replace(/^#/, '');
    try { hash = decodeURIComponent(hash); } catch { /* kept as it is */ }
    if (hash === '') return false;
    const match = PLACE.exec(hash);
    const name = match ? match[1].toLowerCase() : '';
    const radix = name === 'line' || name === 'diff' ? 10 : 16;
    const first = match ? parseNumber(match[2], radix) : NaN;
    const second = match && match[3] !== undefined ? parseNumber(match[3], radix) : undefined;
    let reason;
    if (!match || Number.isNaN(first) || Number.isNaN(second)) {
      reason = 'not a place in this report: #' + hash + ' (links are #line=, #out=, #in= and #diff=)';
    } else {
      const options = { context: true, keepStatus: true };
      setStatus('');
      if (name === 'diff') reason = second === undefined && first >= 1 && first <= page.diff.rows.length ? (page.diff.go(first - 1, { jump: false, context: true }), '')
        : 'not a difference of this report, which has ' + plural(page.diff.rows.length, 'difference');
      else if (name === 'line') reason = findLine(first, second, options);
      else if (name === 'out') reason = findOutput(first, second, options);
      else reason = findInput(first, second, options);
      if (reason) reason = '#' + hash + ': ' + reason;
    }
    if (reason) {
      setStatus(reason, 'error');
      // The address names where the page is, not the place it could not go to.
      if (selection.cursor >= 0) selection.setPlace('line=' + (selection.cursor + 1));
      return false;
    }
    return true;
  }
  // Back, Forward, or an address typed: a place the page did not set itself.
  const follow = () => { if (location.hash !== '#' + selection.place) openPlace(); };
  window.addEventListener('hashchange', follow);
  window.addEventListener('popstate', follow);

  page.openPlace = openPlace;
}
