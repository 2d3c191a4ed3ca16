// The report's data and the frame every other part hangs on: the summary and the compressed input
// that quorlex-view embedded, the banner that says when the report cannot be trusted, the status
// line, and the formatting of numbers that the parts share.
'use strict';
/* exported dataPart */

// Gives page: byId, problems, showProblem, setStatus; summary, input, inputSize, outputSize,
// FORMAT (the format's constants), WINDOW_MASK; HEX2, hex, hexWidth, off, group3, plural,
// escapeHtml.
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

  const statusElement = byId('status');
  function setStatus(text) { statusElement.textContent = text; }

  function bytesOf(id) {
    const text = byId(id).textContent.trim();
    if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(text);
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  const summary = JSON.parse(byId('q-summary').textContent);
  const input = bytesOf('q-input');
  const inputSize = input.length;
  const outputSize = summary.output.size;
  const FORMAT = summary.format;
  const WINDOW_MASK = FORMAT.windowSize - 1;

  const HEX2 = [];
  for (let b = 0; b < 256; b++) HEX2.push((b < 16 ? '0' : '') + b.toString(16).toUpperCase());
  const hex = (value, width) => value.toString(16).toUpperCase().padStart(width || 0, '0');
  // Every offset of the page is written with as many digits as the larger file needs.
  const hexWidth = Math.max(2, Math.max(inputSize, outputSize).toString(16).length);
  const off = (value) => hex(value, hexWidth);
  const group3 = (value) => value.toLocaleString('en-US');
  const plural = (n, word) => group3(n) + ' ' + word + (n === 1 ? '' : 's');
  const escapeHtml = (text) => text.replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);

  Object.assign(page, {
    byId, problems, showProblem, setStatus,
    summary, input, inputSize, outputSize, FORMAT, WINDOW_MASK,
    HEX2, hex, hexWidth, off, group3, plural, escapeHtml,
  });
}
