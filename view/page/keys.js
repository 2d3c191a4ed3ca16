// The keys: one table of every key, which the list of keys shows (?), the manual describes, and
// the page's keydown handler acts on.
'use strict';
/* exported keysPart */

// Adds the page's keys and their list.
function keysPart(page) {
  const { byId, count, walk, walkBack, itemAt, sourceOf, writerOf, selection, setStatus, theme } = page;
  const { list, search, heat, jumpToSource, jumpToOutput, jumpToInput, saveOutput, inspector, values, diff } = page;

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
    selection.select(writerOf(range.start), { keepStatus: true, jump: true });
  }

  const overlay = byId('keys');
  const pageRows = () => list.visibleRows();
  const at = () => Math.max(0, selection.cursor);
  const clamp = (i) => Math.max(0, Math.min(count - 1, i));
  // Moves the cursor of the selection to i, or extends the selection to it.
  const moveTo = (i) => selection.select(clamp(i));
  const extendTo = (i) => { if (selection.cursor >= 0) selection.select(clamp(i), { extend: true }); };

  // Every key of the page: what the overlay lists, the manual describes, and keydown does. A key
  // is named as keydown sees it, with Ctrl+, Alt+ and, for a key that is no character, Shift+
  // before it.
  const KEYS = [
    [['↓', 'j'], 'next line', ['ArrowDown', 'j'], () => moveTo(at() + 1)],
    [['↑', 'k'], 'previous line', ['ArrowUp', 'k'], () => moveTo(at() - 1)],
    [['PgDn', 'PgUp'], 'a page down or up', ['PageDown', 'PageUp'], (key) => moveTo(key === 'PageDown' ? at() + pageRows() : at() - pageRows())],
    [['Home', 'End'], 'first or last line', ['Home', 'End'], (key) => moveTo(key === 'Home' ? 0 : count - 1)],
    [['Shift+↓', 'Shift+↑'], 'extend the selection by a line', ['Shift+ArrowDown', 'Shift+ArrowUp'], (key) => extendTo(key === 'Shift+ArrowDown' ? at() + 1 : at() - 1)],
    [['Shift+PgDn', 'Shift+PgUp'], 'extend the selection by a page', ['Shift+PageDown', 'Shift+PageUp'], (key) => extendTo(key === 'Shift+PageDown' ? at() + pageRows() : at() - pageRows())],
    [['Shift+Home', 'Shift+End'], 'extend the selection to the first or last line', ['Shift+Home', 'Shift+End'], (key) => extendTo(key === 'Shift+Home' ? 0 : count - 1)],
    [['Ctrl+A'], 'select every line', ['Ctrl+a'], () => selection.selectRange(0, count - 1)],
    [['→', '←'], 'next or previous reference', ['ArrowRight', 'ArrowLeft'], (key) => { const i = nextReference(at(), key === 'ArrowRight' ? 1 : -1); if (i >= 0) selection.select(i); }],
    [['Alt+←', 'Alt+→'], 'back or forward through the jumps (as the browser\'s Back and Forward)', ['Alt+ArrowLeft', 'Alt+ArrowRight'], (key) => (key === 'Alt+ArrowLeft' ? history.back() : history.forward())],
    [['s', 'Enter'], 'show the reference\'s source in the output', ['s', 'Enter'], () => { const i = selection.cursor; if (i >= 0) selection.select(i, { jump: true, hex: false, keepStatus: true }); jumpToSource(); }],
    [['o'], 'show the line\'s output', ['o'], jumpToOutput],
    [['i'], 'show the line\'s input bytes', ['i'], jumpToInput],
    [['g'], 'select the line that wrote the first source byte', ['g'], selectWriterOfSource],
    [['f'], 'follow the byte at the cursor back to the literal that first wrote it', ['f'], () => inspector.followToLiteral()],
    [['d', 'D'], 'next or previous difference of the two streams', ['d', 'D'], (key) => diff.step(key === 'd' ? 1 : -1)],
    [['/', 'Ctrl+F'], 'search', ['/', 'Ctrl+f'], () => search.focus()],
    [['n', 'N'], 'next or previous hit of the search', ['n', 'N'], (key) => { if (!search.field.value) { setStatus('nothing to search for: type it after /'); return; } search.run(key === 'n' ? 1 : -1); }],
    [['h'], 'heat colours on the output bytes, on or off', ['h'], () => heat.setCells(!heat.cells)],
    [['t'], 'dark or light colours', ['t'], () => theme.toggle()],
    [['x'], 'copy the selected bytes as hexadecimal', ['x'], () => values.copy('hex')],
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

  // The name of the key of event, as the table names keys.
  function keyName(event) {
    const named = event.key.length > 1;
    const ctrl = event.ctrlKey || event.metaKey;
    return (ctrl ? 'Ctrl+' : '') + (event.altKey ? 'Alt+' : '') + (event.shiftKey && named ? 'Shift+' : '') +
      (ctrl && !named ? event.key.toLowerCase() : event.key);
  }

  document.addEventListener('keydown', (event) => {
    const inField = event.target instanceof HTMLInputElement || event.target instanceof HTMLSelectElement;
    if (event.key === 'Escape' && inField) {
      event.target.blur();
      list.focus();
      event.preventDefault();
      return;
    }
    const name = keyName(event);
    if (name === 'Ctrl+f' && document.activeElement !== search.field) {
      event.preventDefault();
      search.focus();
      return;
    }
    if (inField) return;
    if (event.target instanceof HTMLButtonElement && (event.key === 'Enter' || event.key === ' ')) return;
    if (!overlay.hidden && event.key !== 'Escape' && event.key !== '?') return;
    const action = ACTIONS.get(name);
    if (!action) return;
    if (count === 0 && event.key !== '?' && event.key !== 'Escape' && name !== 't') return;
    event.preventDefault();
    if (overlay.hidden && event.key !== '?') setStatus('');
    action(name);
  });
}
