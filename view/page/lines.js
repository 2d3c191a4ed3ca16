// The trace lines, built from the table of their shapes that the report carries: each line's text
// as "debug.log" has it, and its share of the trace's hash, so the page has no texts of its own.
'use strict';
/* exported linesPart */

// Gives page: SHAPES (each shape's indent, length, power, text(fields) and hash(fields)),
// printable, literalShape, headerFields, groupFields, literalFields, referenceFields, cutFields.
function linesPart(page) {
  const { summary, hex } = page;

  // Each shape is a format of fixed text and conversions, %0NX (N hexadecimal digits) and %c (a
  // character), filled by the fields it names in order; tabs for its depth go before its line and
  // the line end after it, as in "debug.log". The trace's hash joins line by line (see
  // view/ReportData.h): h * base^length + hash(line), so a shape hashes its lines without text.
  const LINES = summary.lines;
  const BASE = summary.trace.hashBase;
  const FIELDS = ['value', 'first', 'second', 'length', 'position'];
  const HEX_CODES = Array.from('0123456789ABCDEF', (c) => c.charCodeAt(0));
  const BASE2 = Math.imul(BASE, BASE) >>> 0;
  const PAIRS = new Uint32Array(256);
  for (let b = 0; b < 256; b++) PAIRS[b] = (Math.imul(HEX_CODES[b >> 4], BASE) + HEX_CODES[b & 15]) >>> 0;
  const printable = (byte) => byte >= LINES.printable[0] && byte <= LINES.printable[1];

  function powerOf(length) {
    let power = 1;
    for (let k = 0; k < length; k++) power = Math.imul(power, BASE) >>> 0;
    return power;
  }
  function hashOf(text) {
    let h = 0;
    for (let k = 0; k < text.length; k++) h = (Math.imul(h, BASE) + text.charCodeAt(k)) >>> 0;
    return [h, powerOf(text.length)];
  }

  // A shape as text(fields) and hash(fields) of its line, with fields in FIELDS' order, and the
  // power and length that every line of it has with its tabs and line end.
  function compileShape(shape) {
    // Fixed text as strings; a conversion as [field, digits], 0 digits for a character.
    const pieces = [];
    const conversion = /%(?:0([1-8])X|c)/g;
    let last = 0;
    let n = 0;
    for (let m = conversion.exec(shape.format); m; m = conversion.exec(shape.format)) {
      if (m.index > last) pieces.push(shape.format.slice(last, m.index));
      pieces.push([FIELDS.indexOf(shape.fields[n++]), m[1] ? Number(m[1]) : 0]);
      last = conversion.lastIndex;
    }
    if (last < shape.format.length) pieces.push(shape.format.slice(last));
    if (n !== shape.fields.length || pieces.some((p) => (typeof p === 'string' ? p.includes('%') : p[0] < 0))) {
      throw new Error('a trace line shape the page cannot read: ' + JSON.stringify(shape));
    }
    const indent = LINES.tab.repeat(shape.depth);
    // The hash's steps: fixed text as its hash and power, a character as its field, and digits
    // as their field, taken two at a time (PAIRS), a leading odd one alone.
    const FIXED = 0;
    const CHAR = 1;
    const DIGITS = 2;
    const kinds = [];
    const as = [];
    const bs = [];
    let length = 0;
    for (const p of [indent, ...pieces, LINES.lineEnd]) {
      if (typeof p === 'string') {
        if (p === '') continue;
        const [h, power] = hashOf(p);
        kinds.push(FIXED); as.push(h); bs.push(power);
        length += p.length;
      } else {
        kinds.push(p[1] ? DIGITS : CHAR); as.push(p[0]); bs.push(p[1]);
        length += p[1] || 1;
      }
    }
    const steps = kinds.length;
    return {
      indent,
      length,
      power: powerOf(length),
      text(fields) {
        let text = '';
        for (const p of pieces) {
          if (typeof p === 'string') text += p;
          else text += p[1] ? hex(fields[p[0]], p[1]) : String.fromCharCode(fields[p[0]]);
        }
        return text;
      },
      hash(fields) {
        let h = 0;
        for (let k = 0; k < steps; k++) {
          const kind = kinds[k];
          if (kind === FIXED) {
            h = (Math.imul(h, bs[k]) + as[k]) >>> 0;
          } else if (kind === CHAR) {
            h = (Math.imul(h, BASE) + fields[as[k]]) >>> 0;
          } else {
            const value = fields[as[k]];
            let shift = 4 * bs[k];
            if (bs[k] & 1) {
              shift -= 4;
              h = (Math.imul(h, BASE) + HEX_CODES[(value >>> shift) & 15]) >>> 0;
            }
            for (shift -= 8; shift >= 0; shift -= 8) h = (Math.imul(h, BASE2) + PAIRS[(value >>> shift) & 255]) >>> 0;
          }
        }
        return h;
      },
    };
  }
  const SHAPES = {};
  for (const [name, shape] of Object.entries(LINES.shapes)) {
    const compiled = compileShape(shape);
    // The hash must be that of the text, with its tabs and line end, whatever the fields hold.
    for (const sample of [[0, 0, 0, 0, 0], [0xffffffff, 0x7e, 0xff, 18, 4095], [0x89abcdef, 0x20, 0x5a, 3, 0xc01]]) {
      const line = compiled.indent + compiled.text(sample) + LINES.lineEnd;
      const [h, power] = hashOf(line);
      if (h !== compiled.hash(sample) || power !== compiled.power || line.length !== compiled.length) {
        throw new Error('the page hashes the ' + name + ' line ' + JSON.stringify(line) + ' wrongly');
      }
    }
    SHAPES[name] = compiled;
  }

  // The fields of each kind of line, in one array that every call fills anew.
  const fields = [0, 0, 0, 0, 0];
  function fieldsOf(value, first, second, length, position) {
    fields[0] = value; fields[1] = first; fields[2] = second; fields[3] = length; fields[4] = position;
    return fields;
  }
  const literalShape = (byte) => (printable(byte) ? SHAPES.printable : SHAPES.byte);
  const headerFields = (value) => fieldsOf(value, 0, 0, 0, 0);
  const groupFields = (offset, flags) => fieldsOf(offset % 4294967296, flags, 0, 0, 0);
  const literalFields = (byte) => fieldsOf(0, byte, 0, 0, 0);
  const referenceFields = (b1, b2, length, position) => fieldsOf(0, b1, b2, length, position);
  const cutFields = () => fieldsOf(0, 0, 0, 0, 0);

  Object.assign(page, {
    SHAPES, printable, literalShape, headerFields, groupFields, literalFields, referenceFields, cutFields,
  });
}
