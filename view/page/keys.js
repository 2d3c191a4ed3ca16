// The keys: one table of every key, which the list of keys shows (?), the manual describes, and
// the page's keydown handler acts on.
'use strict';
/* exported keysPart */

// Adds the page's keys and their list.
function keysPart(page) {
  const { byId, count, walk, walkBack, itemAt, sourceOf, writerOf, selection, setStatus } = page;
  const { list, search, heat, jumpToSource, jumpToOutput, jumpToInput, saveOutput } = page;

  function nextReference(from, step) {
    let found = -1;
    const visit = (d) => { if (d.kind === 'reference' && d.i !== from) { found = d.i; return false; } return true; };
    if (step > 0) walk(from + 1, visit); else walkBack(from - 1, visit);
    return found;
  }

  function selectWriterOfSource() {
    const d = selection.cursor >= 0 ? itemAt(selection.cursor) : null;
    const range = d ? sourceOf(d) : null;
    if (!range) { setStatus('the selected line is no reference'); return; }
    if (range.start < 0) { setStatus('its first bytes are initial zeros, which no token wrote'); return; }
    selection.select(writerOf(range.start), { keepStatus: true });
  }

  const overlay = byId('keys');
  const pageRows = () => list.visibleRows();
  const at = () => Math.max(0, selection.cursor);

  // Every key of the page: what the overlay lists, the manual describes, and keydown does.
  const KEYS = [
    [['↓', 'j'], 'next line', ['ArrowDown', 'j'], () => selection.select(Math.min(count - 1, at() + 1))],
    [['↑', 'k'], 'previous line', ['ArrowUp', 'k'], () => selection.select(Math.max(0, at() - 1))],
    [['Shift+↓', 'Shift+↑'], 'extend the selection', [], null],
    [['PgDn', 'PgUp'], 'a page down or up', ['PageDown', 'PageUp'], (key) => selection.select(key === 'PageDown' ? Math.min(count - 1, at() + pageRows()) : Math.max(0, at() - pageRows()))],
    [['Home', 'End'], 'first or last line', ['Home', 'End'], (key) => selection.select(key === 'Home' ? 0 : count - 1)],
    [['→', '←'], 'next or previous reference', ['ArrowRight', 'ArrowLeft'], (key) => { const i = nextReference(at(), key === 'ArrowRight' ? 1 : -1); if (i >= 0) selection.select(i); }],
    [['s', 'Enter'], 'show the reference\'s source in the output', ['s', 'Enter'], jumpToSource],
    [['o'], 'show the line\'s output', ['o'], jumpToOutput],
    [['i'], 'show the line\'s input bytes', ['i'], jumpToInput],
    [['g'], 'select the line that wrote the first source byte', ['g'], selectWriterOfSource],
    [['/', 'Ctrl+F'], 'search', ['/'], () => search.focus()],
    [['n', 'N'], 'next or previous hit of the search', ['n', 'N'], (key) => { if (!search.field.value) { setStatus('nothing to search for: type it after /'); return; } search.run(key === 'n' ? 1 : -1); }],
    [['h'], 'heat colours on the output bytes, on or off', ['h'], () => heat.setCells(!heat.cells)],
    [['Ctrl+C'], 'copy the selected lines as TSV', [], null],
    [['w'], 'save the selected output as a file', ['w'], saveOutput],
    [['?'], 'this list of keys', ['?'], () => showKeys(overlay.hidden)],
    [['Escape'], 'back to the list; close this list; clear the search', ['Escape'], () => {
      if (!overlay.hidden) { showKeys(false); return; }
      search.clear(); selection.outRange = null; setStatus(''); selection.repaint(); list.focus();
    }],
  ];
  const ACTIONS = new Map();
  for (const [, , keys, action] of KEYS) for (const key of keys) ACTIONS.set(key, action);

  {
    const table = byId('keys-table');
    for (const [names, what] of KEYS) {
      const tr = document.createElement('tr');
      const keys = document.createElement('td');
      for (const name of names) {
        const kbd = document.createElement('kbd');
        kbd.textContent = name;
        keys.append(kbd, ' ');
      }
      const td = document.createElement('td');
      td.textContent = what;
      tr.append(keys, td);
      table.append(tr);
    }
  }

  let focusBeforeKeys = null;
  function showKeys(shown) {
    if (shown) { focusBeforeKeys = document.activeElement; overlay.hidden = false; overlay.focus(); return; }
    overlay.hidden = true;
    if (focusBeforeKeys && focusBeforeKeys !== document.body) focusBeforeKeys.focus({ preventScroll: true });
    else list.focus();
  }
  byId('show-keys').addEventListener('click', () => showKeys(true));
  overlay.addEventListener('click', (event) => { if (event.target === overlay) showKeys(false); });

  document.addEventListener('keydown', (event) => {
    const inField = event.target instanceof HTMLInputElement || event.target instanceof HTMLSelectElement;
    if (event.key === 'Escape' && inField) {
      event.target.blur();
      list.focus();
      event.preventDefault();
      return;
    }
    if ((event.ctrlKey || event.metaKey) && !event.altKey && event.key === 'f' && document.activeElement !== search.field) {
      event.preventDefault();
      search.focus();
      return;
    }
    if (inField || event.altKey || event.ctrlKey || event.metaKey) return;
    if (event.target instanceof HTMLButtonElement && (event.key === 'Enter' || event.key === ' ')) return;
    if (!overlay.hidden && event.key !== 'Escape' && event.key !== '?') return;
    if (event.shiftKey && (event.key === 'ArrowDown' || event.key === 'ArrowUp')) {
      const { cursor } = selection;
      if (cursor < 0) return;
      selection.select(event.key === 'ArrowDown' ? Math.min(count - 1, cursor + 1) : Math.max(0, cursor - 1), { extend: true });
      event.preventDefault();
      return;
    }
    const action = ACTIONS.get(event.key);
    if (!action) return;
    if (count === 0 && event.key !== '?' && event.key !== 'Escape') return;
    event.preventDefault();
    if (overlay.hidden && event.key !== '?') setStatus('');
    action(event.key);
  });
}
