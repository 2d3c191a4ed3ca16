// The token inspector: the selected line's token taken apart. Its group's flag byte with all
// eight bits (literal or reference) and the bit that chose it, its input bytes, a reference's
// fields decoded (window position, length, distance, overlap) and its source, boxed in the output
// pane; and the chain of copies that an output byte went through, back to the literal that first
// wrote it (or to a never-written cell), each step a link.
'use strict';
/* exported inspectorPart */

// Gives page: inspector (followToLiteral(), chainOf(at)); follows the selection.
function inspectorPart(page) {
  const { byId, input, HEX2, hex, off, inOff, group3, plural, escapeHtml, header, outputSize, FORMAT } = page;
  const { itemAt, walkBack, isToken, sourceOf, lineText, indent, writerOf, selection, setStatus } = page;

  const body = byId('inspector-body');

  // The steps by which output byte at came to be: the token that wrote it, and for a copy the
  // byte it copied, back to a literal or a cell never written. Each copy reads an earlier byte,
  // so the chain ends; it is cut at limit steps.
  function chainOf(at, limit) {
    const steps = [];
    let byte = at;
    const most = limit || 64;
    while (byte >= 0 && byte < outputSize && steps.length < most) {
      const i = writerOf(byte);
      const d = i >= 0 ? itemAt(i) : null;
      if (!d) break;
      const step = { at: byte, line: d.i, kind: d.kind, from: -1 };
      steps.push(step);
      if (d.kind !== 'reference') break;
      step.from = byte - d.distance;
      if (step.from < 0) { step.zero = true; break; }
      byte = step.from;
    }
    return steps;
  }

  // The output byte the chain starts from: the cursor, when it is in the output pane and in the
  // selected token, or the token's first byte.
  function startByte(d) {
    const cursor = selection.byte;
    if (cursor && cursor.pane === 'out' && cursor.at >= d.outOff && cursor.at < d.outOff + d.outLen) return cursor.at;
    return d.outOff;
  }

  // The item of the flag byte of the group that item d is in, or null for the header.
  function groupItemOf(d) {
    let found = null;
    walkBack(d.i, (t) => { if (t.kind === 'group') { found = t; return false; } return t.kind !== 'header'; });
    return found;
  }

  const link = (i, text, title) => '<button type="button" class="link" data-line="' + i + '"' + (title ? ' title="' + escapeHtml(title) + '"' : '') + '>' + text + '</button>';
  const lineLink = (i) => link(i, 'line ' + group3(i + 1));

  function render() {
    const i = selection.cursor;
    const d = i >= 0 ? itemAt(i) : null;
    if (!d) { body.innerHTML = '<p class="note">Select a line or a byte to see its token.</p>'; return; }
    let html = '<div class="token-line">' + escapeHtml(indent(d).replace(/\t/g, '→') + lineText(d)) + ' <span class="what">' +
      (selection.anchor !== selection.cursor ? '(the cursor of ' + plural(selection.last() - selection.first() + 1, 'line') + ')' : '') + '</span></div>';
    const group = d.kind === 'header' ? null : d.kind === 'group' ? d : groupItemOf(d);
    if (group) {
      // The eight bits in the order they are read, bit 0 first: 1 a literal, 0 a reference.
      let bits = '<div class="flag-bits" title="flag byte ' + HEX2[group.flags] + ' at input ' + inOff(group.inOff) + ', bit 0 first">';
      let token = group.i;
      for (let bit = 0; bit < FORMAT.tokensPerGroup; bit++) {
        const literal = (group.flags >> bit) & 1;
        token++;
        const here = d.i === token;
        bits += '<button type="button" class="bit link ' + (literal ? 'lit' : 'ref') + (here ? ' this' : '') + '" data-line="' + token + '" data-bit="' + bit + '">' +
          literal + '<small>' + (literal ? 'lit' : 'ref') + ' ' + bit + '</small></button>';
      }
      bits += '</div>';
      html += '<div>group of ' + link(group.i, 'line ' + group3(group.i + 1)) + ': flags ' + HEX2[group.flags] + ' = ' +
        group.flags.toString(2).padStart(8, '0') + (isToken(d) ? ', bit ' + (d.i - group.i - 1) : '') + '</div>' + bits;
    }
    const fields = [];
    let inBytes = '';
    for (let b = 0; b < d.inLen; b++) inBytes += (b ? ' ' : '') + HEX2[input[d.inOff + b]];
    fields.push(['input', inOff(d.inOff) + (d.inLen > 1 ? '–' + inOff(d.inOff + d.inLen - 1) : '') + (inBytes ? ': ' + inBytes : '')]);
    if (d.kind === 'header') fields.push(['length', hex(header, 8) + ' = ' + plural(header, 'byte') + ' declared']);
    if (isToken(d)) fields.push(['output', off(d.outOff) + (d.outLen > 1 ? '–' + off(d.outOff + d.outLen - 1) : '') + ' (' + plural(d.outLen, 'byte') + ')']);
    if (d.kind === 'literal') fields.push(['byte', HEX2[d.b1] + ' = ' + d.b1]);
    if (d.kind === 'reference') {
      const range = sourceOf(d);
      const writePos = (FORMAT.windowStart + d.outOff) & (FORMAT.windowSize - 1);
      fields.push(['position', hex(d.position, 3) + ' (the write position is ' + hex(writePos, 3) + ')']);
      fields.push(['length', d.outLen + ' = ' + (d.b2 & 15) + ' + ' + FORMAT.minMatch]);
      fields.push(['distance', plural(d.distance, 'byte') + ' back']);
      fields.push(['overlap', d.distance < d.outLen ? 'yes: it reads ' + plural(d.outLen - d.distance, 'byte') + ' it writes' : 'no']);
      const parts = [];
      if (range.zeros > 0) parts.push(plural(range.zeros, 'never-written cell') + ' (zeros)');
      if (range.zeros < d.outLen) parts.push(link(d.i, off(Math.max(0, range.start)) + '–' + off(range.end - 1), 'show the source').replace('data-line', 'data-source'));
      fields.push(['source', parts.join(', then ')]);
    }
    if (d.kind === 'cut') fields.push(['read', plural(d.inLen, 'byte') + ' of a token that the input ends inside']);
    html += '<dl class="fields">' + fields.map(([name, value]) => '<dt>' + name + '</dt><dd>' + value + '</dd>').join('') + '</dl>';
    if (isToken(d)) {
      const start = startByte(d);
      const steps = chainOf(start);
      html += '<div>output ' + off(start) + ' back to the literal that first wrote it:</div><ol class="chain">';
      for (const step of steps) {
        const what = step.kind === 'literal' ? 'the literal' : step.zero ? 'a copy of a never-written cell, ' + off(step.at) + ' back: a zero' : 'a copy from ' + off(step.from);
        html += '<li>' + off(step.at) + ': ' + lineLink(step.line) + ', ' + what + '</li>';
      }
      html += '</ol>';
    }
    body.innerHTML = html;
  }

  body.addEventListener('click', (event) => {
    const source = event.target.closest('[data-source]');
    if (source) { page.jumpToSource(); return; }
    const target = event.target.closest('[data-line]');
    if (!target) return;
    const i = Number(target.dataset.line);
    const d = itemAt(i);
    if (!d) return;
    selection.select(i, { jump: true });
  });

  // Selects the literal at the end of the chain of the byte at the cursor.
  function followToLiteral() {
    const d = selection.cursor >= 0 ? itemAt(selection.cursor) : null;
    if (!d || !isToken(d)) { setStatus('the selected line writes no output'); return; }
    const steps = chainOf(startByte(d));
    const last = steps[steps.length - 1];
    if (last.zero) { setStatus('output ' + off(steps[0].at) + ' is a copy of a never-written cell: a zero, which no literal wrote'); return; }
    selection.flashAt = last.at;
    selection.select(last.line, { jump: true });
    setStatus('output ' + off(steps[0].at) + ' was first written by the literal of line ' + group3(last.line + 1) + ', ' + group3(steps.length - 1) + (steps.length === 2 ? ' copy' : ' copies') + ' back');
  }

  page.inspector = { followToLiteral, chainOf };
  selection.addView({ follow: render, render });
}
