// The differences of two streams, in a report of two: the second stream decoded and traced as
// the first is, the differences that quorlex-view found (aligned by output offset: the runs of
// tokens one stream has and the other does not have at the same output offsets, the runs of
// shared tokens whose output differs, the headers and the ends), and both traces side by side
// around the difference in view, with next and previous (d, D).
'use strict';
/* exported diffPart */
/* global linesPart, decodePart, itemsPart */

// Gives page: diff (step(direction), go(k), current(), total, shown, rows, other); shows the
// first difference once the page has started.
function diffPart(page) {
  const { byId, diffData, other, hex, off, group3, plural, escapeHtml, inputTitle, showProblem, setStatus } = page;
  const { selection, count, isToken, writerOf, output, outputSize } = page;

  if (!diffData) {
    page.diff = { total: 0, shown: 0, rows: [], current: () => -1, go() {}, step: () => setStatus('this report is of one stream: there is no other to differ from') };
    return;
  }

  // The second stream, made as the first is, by the same parts.
  const b = Object.assign({}, other, { hex, showProblem: (text) => showProblem('the second stream: ' + text) });
  linesPart(b);
  decodePart(b);
  itemsPart(b);

  const KINDS = ['header', 'tokens', 'output', 'end'];
  // The rows, eight numbers each, every one but the kind a change from the row before.
  const rows = [];
  {
    const numbers = diffData.rows;
    let out = 0;
    let aLine = 0;
    let bLine = 0;
    for (let k = 0; k + 8 <= numbers.length; k += 8) {
      out += numbers[k + 1];
      aLine += numbers[k + 2];
      bLine += numbers[k + 4];
      rows.push({
        kind: KINDS[numbers[k]], outOffset: out,
        a: { first: aLine, last: aLine === 0 ? 0 : aLine + numbers[k + 3] },
        b: { first: bLine, last: bLine === 0 ? 0 : bLine + numbers[k + 5] },
        firstChanged: numbers[k + 6] < 0 ? -1 : out + numbers[k + 6], changedBytes: numbers[k + 7],
      });
    }
  }

  // The page's own outputs agree with the first byte that differs, and the lines named exist.
  {
    let first = -1;
    const shorter = Math.min(outputSize, b.outputSize);
    for (let k = 0; k < shorter; k++) if (output[k] !== b.output[k]) { first = k; break; }
    if (first < 0 && outputSize !== b.outputSize) first = shorter;
    if (first !== diffData.firstChanged) showProblem('the outputs first differ at ' + first + ' here, at ' + diffData.firstChanged + ' by the program');
    if (rows.some((row) => row.a.last > count || row.b.last > b.count)) showProblem('a difference names a line that neither trace has');
  }

  const element = byId('diff');
  element.hidden = false;
  document.body.classList.add('two-streams');
  const sideA = byId('diff-a');
  const sideB = byId('diff-b');
  const describe = (s) => inputTitle(s.summary) + ': ' + plural(s.inputSize, 'byte') + ' in, ' + plural(s.outputSize, 'byte') + ' out, ' +
    plural(s.stats.references + s.stats.literals, 'token') + ', ends ' + s.end;
  byId('diff-title-a').textContent = 'a, ' + describe(page);
  byId('diff-title-b').textContent = 'b, ' + describe(b);

  let current = -1;
  const ROWS = 9;

  // The token after the last line of side in stream s: its input offset and its place.
  function after(s, last) {
    let found = null;
    if (last > 0) s.walk(last, (d) => { if (s.isToken(d)) { found = d; return false; } return true; });
    return found ? { inOff: found.inOff, slot: s.slotOf(found.i) } : null;
  }
  function tokensIn(s, side) {
    let tokens = 0;
    if (side.first > 0) s.walk(side.first - 1, (d) => { if (d.i >= side.last) return false; if (s.isToken(d)) tokens++; return true; });
    return tokens;
  }
  const linesText = (side) => (side.first === 0 ? 'no line' : side.first === side.last ? 'line ' + group3(side.first) : 'lines ' + group3(side.first) + '–' + group3(side.last));

  // The words for difference row.
  function textOf(row) {
    const changed = row.changedBytes > 0 ? plural(row.changedBytes, 'output byte') + ' differ' + (row.changedBytes === 1 ? 's' : '') + ', first at ' + off(row.firstChanged)
      : 'the same output bytes';
    if (row.kind === 'header') return 'the headers differ: a says ' + (page.header === null ? 'none' : group3(page.header)) + ', b ' + (b.header === null ? 'none' : group3(b.header));
    if (row.kind === 'end') return 'the streams end differently: a ' + page.end + (page.tailBytes ? ' (' + plural(page.tailBytes, 'tail byte') + ')' : '') + ', b ' + b.end + (b.tailBytes ? ' (' + plural(b.tailBytes, 'tail byte') + ')' : '');
    if (row.kind === 'output') return 'copies of changed bytes at output ' + off(row.outOffset) + ', a ' + linesText(row.a) + ', b ' + linesText(row.b) + ': ' + changed;
    let text = 'tokens at output ' + off(row.outOffset) + ': a has ' + plural(tokensIn(page, row.a), 'token') + ' (' + linesText(row.a) + '), b ' +
      plural(tokensIn(b, row.b), 'token') + ' (' + linesText(row.b) + '); ' + changed;
    const nextA = after(page, row.a.last || row.b.last);
    const nextB = after(b, row.b.last || row.a.last);
    if (nextA && nextB) {
      const moved = nextB.inOff - nextA.inOff;
      const places = nextB.slot - nextA.slot;
      text += '; after it, b\'s tokens lie ' + (moved === 0 ? 'at the same input offsets' : plural(Math.abs(moved), 'byte') + (moved > 0 ? ' later' : ' earlier') + ' in the input') +
        (places === 0 ? ', in the same places of their groups' : ', ' + plural(Math.abs(places), 'place') + (places > 0 ? ' later' : ' earlier') + ' in their groups');
    }
    return text;
  }

  // Lines of stream s around side, ROWS of them, the changed ones marked; near the line of the
  // output offset out where the side has none.
  function drawSide(target, s, side, out) {
    let from;
    let to;
    if (side.first > 0) { from = side.first - 1; to = side.last - 1; } else {
      const i = s.count > 0 ? Math.max(0, s.writerOf(Math.min(out, s.outputSize - 1))) : -1;
      from = to = i >= 0 ? i : s.count - 1;
    }
    const shown = Math.min(to - from + 1, ROWS - 4);
    let start = Math.max(0, from - 2);
    if (side.first === 0) start = Math.max(0, from - 4);
    let html = '';
    let drawn = 0;
    s.walk(start, (d) => {
      if (drawn >= ROWS) return false;
      if (side.first > 0 && d.i > from + shown - 1 && d.i <= to) {
        if (d.i === from + shown) html += '<div class="dl gap">… ' + plural(to - d.i + 1, 'more line') + ' of the difference</div>';
        drawn += d.i === from + shown ? 1 : 0;
        return true;
      }
      const changed = side.first > 0 && d.i >= from && d.i <= to;
      html += '<div class="dl' + (changed ? ' changed' : '') + '" data-i="' + d.i + '"><span class="n">' + (d.i + 1) + '</span><span class="o">' +
        (s.isToken(d) ? off(d.outOff) : ''.padStart(6)) + '</span>' + escapeHtml(s.indent(d).replace(/\t/g, '    ') + s.lineText(d)) + '</div>';
      drawn++;
      return true;
    });
    target.innerHTML = html || '<div class="dl gap">no line</div>';
  }

  function show(k) {
    const row = rows[k];
    byId('diff-count').textContent = 'difference ' + group3(k + 1) + ' of ' + group3(diffData.total) +
      (diffData.shown < diffData.total ? ' (the first ' + group3(diffData.shown) + ' are in this report; quorlex-info --diff lists all)' : '');
    byId('diff-text').textContent = textOf(row);
    byId('diff-text').title = textOf(row);
    drawSide(sideA, page, row.a, row.outOffset);
    drawSide(sideB, b, row.b, row.outOffset);
  }

  // Goes to difference k: its lines of a selected, both sides drawn.
  function go(k, options) {
    if (rows.length === 0) return;
    current = (k + rows.length) % rows.length;
    const row = rows[current];
    const opts = Object.assign({ jump: true, keepStatus: true, place: 'diff=' + (current + 1) }, options);
    if (row.a.first > 0) selection.selectRange(row.a.first - 1, row.a.last - 1, opts);
    else if (count > 0) selection.select(count - 1, opts);
    if (row.firstChanged >= 0) { selection.flashAt = row.firstChanged; page.outHex.showByte(row.firstChanged, 'jump'); selection.repaint(); }
    show(current);
  }

  // The next difference after the selection (or the one before it), from the start again: after
  // the difference in view while the selection is in it, else after the selected line.
  function step(direction) {
    if (rows.length === 0) { setStatus('the two streams do not differ'); return; }
    const line = selection.cursor + 1;
    const row = rows[current];
    const inView = row && (row.a.first === 0 ? line === count : line >= row.a.first && line <= row.a.last);
    let k;
    if (current < 0) k = direction > 0 ? 0 : rows.length - 1;
    else if (inView) k = current + direction;
    else if (direction > 0) k = rows.findIndex((r) => r.a.first > line);
    else k = rows.findLastIndex((r) => r.a.first !== 0 && r.a.last < line);
    if (k < 0 && !inView && current >= 0) k = direction > 0 ? 0 : rows.length - 1;
    go(k);
    setStatus('difference ' + group3(current + 1) + ' of ' + group3(diffData.total));
  }

  byId('diff-next').addEventListener('click', () => step(1));
  byId('diff-prev').addEventListener('click', () => step(-1));
  sideA.addEventListener('click', (event) => {
    const line = event.target.closest('.dl[data-i]');
    if (line) selection.select(Number(line.dataset.i), { jump: true });
  });
  // A line of b selects the line of a that writes the same output offset.
  sideB.addEventListener('click', (event) => {
    const line = event.target.closest('.dl[data-i]');
    if (!line) return;
    const d = b.itemAt(Number(line.dataset.i));
    const i = d && isToken(d) ? writerOf(d.outOff) : -1;
    if (i >= 0) selection.select(i, { jump: true });
    else setStatus('no line of a writes output ' + off(d ? d.outOff : 0));
  });

  if (rows.length === 0) {
    byId('diff-count').textContent = 'no difference';
    byId('diff-text').textContent = 'the two streams decode to the same bytes with the same tokens, and end alike';
  }
  page.diff = { step, go, current: () => current, total: diffData.total, shown: diffData.shown, rows, other: b };
}
