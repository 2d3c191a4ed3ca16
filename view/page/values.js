// The data inspector: the bytes at the cursor of either hex pane read as numbers of each size
// and sign in both byte orders, as floating point and as text; and the selected bytes copied as
// hexadecimal, a C array or a Python bytes literal.
'use strict';
/* exported valuesPart */

// Gives page: values (at(), the values shown; copy(kind); text(kind), what copy copies; pending,
// the text a copy in progress puts on the clipboard); follows the selection.
function valuesPart(page) {
  const { byId, input, output, inputBase, HEX2, off, plural, escapeHtml, selection, setStatus, itemAt, isToken } = page;

  const table = byId('values-table');
  const where = byId('values-where');

  // The cursor: a byte clicked in a hex pane, or the first output byte of the selected line.
  function cursor() {
    if (selection.byte) return selection.byte;
    const d = selection.cursor >= 0 ? itemAt(selection.cursor) : null;
    if (d && isToken(d)) return { pane: 'out', at: d.outOff };
    if (d) return { pane: 'in', at: d.inOff };
    return null;
  }

  // The values of the bytes from the cursor on, as rows [name, little-endian, big-endian]; a
  // value is '' where too few bytes remain.
  function at() {
    const place = cursor();
    if (!place) return null;
    const bytes = place.pane === 'out' ? output : input;
    const rest = Math.max(0, bytes.length - place.at);
    const view = new DataView(bytes.buffer, bytes.byteOffset + Math.min(place.at, bytes.length), Math.min(8, rest));
    const both = (size, read) => (rest >= size ? [String(read(true)), String(read(false))] : ['', '']);
    const float = (value) => (Number.isInteger(value) && Math.abs(value) < 1e21 ? value.toFixed(1) : String(value));
    const rows = [
      ['u8', rest >= 1 ? String(view.getUint8(0)) : '', ''],
      ['i8', rest >= 1 ? String(view.getInt8(0)) : '', ''],
      ['u16', ...both(2, (le) => view.getUint16(0, le))],
      ['i16', ...both(2, (le) => view.getInt16(0, le))],
      ['u32', ...both(4, (le) => view.getUint32(0, le))],
      ['i32', ...both(4, (le) => view.getInt32(0, le))],
      ['u64', ...both(8, (le) => view.getBigUint64(0, le))],
      ['i64', ...both(8, (le) => view.getBigInt64(0, le))],
      ['float', ...(rest >= 4 ? [float(view.getFloat32(0, true)), float(view.getFloat32(0, false))] : ['', ''])],
      ['double', ...(rest >= 8 ? [float(view.getFloat64(0, true)), float(view.getFloat64(0, false))] : ['', ''])],
    ];
    // The text: up to 16 bytes, printable ASCII as it is, the rest as escapes.
    let text = '';
    for (let k = 0; k < Math.min(16, rest); k++) {
      const b = bytes[place.at + k];
      text += b >= 0x20 && b < 0x7f ? String.fromCharCode(b) : b === 10 ? '\\n' : b === 9 ? '\\t' : b === 13 ? '\\r' : '\\x' + HEX2[b].toLowerCase();
    }
    rows.push(['text', text, '']);
    return { pane: place.pane, at: place.at, rows };
  }

  function render() {
    const values = at();
    if (!values) { table.innerHTML = ''; where.textContent = ''; return; }
    where.textContent = (values.pane === 'out' ? 'output ' + off(values.at) : 'input ' + off(inputBase + values.at));
    let html = '<tr><th></th><th>little-endian</th><th>big-endian</th></tr>';
    for (const [name, little, big] of values.rows) {
      const wide = name === 'text' || name === 'u8' || name === 'i8';
      html += '<tr data-type="' + name + '"><th>' + name + '</th>' + (wide ? '<td colspan="2" title="' + escapeHtml(little) + '">' + escapeHtml(little) + '</td>'
        : '<td title="' + little + '">' + little + '</td><td title="' + big + '">' + big + '</td>') + '</tr>';
    }
    table.innerHTML = html;
  }

  // The selected bytes: of the pane the cursor is in, the range picked there or the selected
  // lines' bytes.
  function selected() {
    const place = cursor();
    if (place && place.pane === 'in') {
      const range = selection.input();
      return range && { bytes: input.subarray(range.start, range.end), what: 'input ' + off(inputBase + range.start) };
    }
    const range = selection.output();
    return range && { bytes: output.subarray(range.start, range.end), what: 'output ' + off(range.start) };
  }

  // The selected bytes as text of kind: 'hex', 'c' or 'python'.
  function text(kind) {
    const chosen = selected();
    if (!chosen) return null;
    const { bytes } = chosen;
    if (kind === 'hex') return Array.from(bytes, (b) => HEX2[b]).join(' ');
    if (kind === 'c') {
      const lines = [];
      for (let k = 0; k < bytes.length; k += 12) lines.push('  ' + Array.from(bytes.subarray(k, k + 12), (b) => '0x' + HEX2[b]).join(', '));
      return 'const unsigned char bytes[' + bytes.length + '] = {\n' + lines.join(',\n') + (lines.length ? '\n' : '') + '};';
    }
    // Python: printable ASCII as it is, but for the quote and the backslash.
    let literal = "b'";
    for (const b of bytes) {
      if (b === 0x27 || b === 0x5c) literal += '\\' + String.fromCharCode(b);
      else if (b >= 0x20 && b < 0x7f) literal += String.fromCharCode(b);
      else literal += '\\x' + HEX2[b].toLowerCase();
    }
    return literal + "'";
  }

  const values = { at, text, pending: null, copy };
  function copy(kind) {
    const made = text(kind);
    const chosen = selected();
    if (made === null) { setStatus('no bytes are selected', 'error'); return; }
    values.pending = made;
    const done = document.execCommand('copy');
    values.pending = null;
    if (!done) { setStatus('the browser refused to copy', 'error'); return; }
    setStatus('copied ' + plural(chosen.bytes.length, 'byte') + ' of ' + chosen.what + ' as ' + ({ hex: 'hexadecimal', c: 'a C array', python: 'a Python bytes literal' })[kind]);
  }
  for (const button of document.querySelectorAll('.copy-as button')) {
    button.addEventListener('click', () => { window.getSelection().removeAllRanges(); copy(button.dataset.as); });
  }

  page.values = values;
  selection.addView({ follow: render, render });
}
