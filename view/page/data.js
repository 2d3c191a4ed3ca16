// The report's data and the frame every other part hangs on: the summary and the compressed input
// that quorlex-view embedded (and, in a report of two streams, the second and their differences),
// the banner that says when the report cannot be trusted, the status line, and the formatting of
// numbers that the parts share.
'use strict';
/* exported dataPart */

// Gives page: byId, problems, showProblem, setStatus; summary, input, inputSize, outputSize,
// inputBase, FORMAT (the format's constants), WINDOW_MASK, streamOf (the same of another stream's
// blocks), diffData (the differences of a report of two streams, or null); HEX2, hex, hexWidth,
// off, inOff, group3, plural, escapeHtml, inputTitle, fileBase.
function dataPart(page) {
  const byId = (id) => document.getElementById(id);

  // A failed check or a script error is shown, never silently ignored. The listener comes first,
  // so that it hears a part that fails while the page is built.
  const problems = [];
  function showProblem(text) {
    problems.push(text);
    const banner = byId('problem');
    banner.textContent = 'This report cannot be trusted: ' + problems.join('; ') + '.';
    banner.hidden = false;
  }
  window.addEventListener('error', (event) => showProblem('the page failed (' + event.message + ')'));

  // One line, in the error colour only for what went wrong; the whole text is its title too,
  // for a message too long for the line.
  const statusElement = byId('status');
  function setStatus(text, kind) {
    statusElement.textContent = text;
    statusElement.title = text;
    statusElement.classList.toggle('error', kind === 'error' && text !== '');
  }

  function bytesOf(id) {
    const text = byId(id).textContent.trim();
    if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(text);
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  // A stream's summary and bytes, from the data blocks of ids summaryId and inputId.
  function streamOf(summaryId, inputId) {
    const summary = JSON.parse(byId(summaryId).textContent);
    const input = bytesOf(inputId);
    const FORMAT = summary.format;
    return {
      summary, input, inputSize: input.length, outputSize: summary.output.size,
      inputBase: summary.input.base || 0, FORMAT, WINDOW_MASK: FORMAT.windowSize - 1,
    };
  }
  const stream = streamOf('q-summary', 'q-input');
  const diffBlock = byId('q-diff');
  const diffData = diffBlock ? JSON.parse(diffBlock.textContent) : null;
  const other = diffBlock ? streamOf('q-summary-b', 'q-input-b') : null;

  const HEX2 = [];
  for (let b = 0; b < 256; b++) HEX2.push((b < 16 ? '0' : '') + b.toString(16).toUpperCase());
  const hex = (value, width) => value.toString(16).toUpperCase().padStart(width || 0, '0');
  // Every offset of the page is written with as many digits as the larger file needs: the input's
  // counted from its base, where a stream inside a larger file begins.
  let largest = Math.max(stream.inputBase + stream.inputSize, stream.outputSize);
  if (other) largest = Math.max(largest, other.inputBase + other.inputSize, other.outputSize);
  const hexWidth = Math.max(2, largest.toString(16).length);
  const off = (value) => hex(value, hexWidth);
  const inOff = (value) => off(stream.inputBase + value);
  const group3 = (value) => value.toLocaleString('en-US');
  const plural = (n, word) => group3(n) + ' ' + word + (n === 1 ? '' : 's');
  const escapeHtml = (text) => text.replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);

  // What the page calls an input: its path as given, or standard input.
  const inputTitle = (summary) => (summary.input.standardInput ? 'standard input' : summary.input.name);
  // The start of the name of a file saved from an input: its last path component, with nothing
  // that a shell or a file system would take for something else, and never a leading dash or dot.
  function fileBase(summary) {
    if (summary.input.standardInput) return 'standard-input';
    const last = summary.input.name.replace(/^.*[\\/]/, '').replace(/[^A-Za-z0-9._+-]/g, '_').replace(/^[-.]+/, '');
    return last || 'input';
  }

  Object.assign(page, stream, {
    byId, problems, showProblem, setStatus, streamOf, diffData, other,
    HEX2, hex, hexWidth, off, inOff, group3, plural, escapeHtml, inputTitle, fileBase,
  });
}
