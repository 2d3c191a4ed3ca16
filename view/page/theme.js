// The colours: light or dark as the system prefers, until the toggle (t) picks the other.
'use strict';
/* exported themePart */

// Gives page: theme (dark(), toggle(), onChange(redraw)), which the parts that draw colours of
// their own (the heat map) follow.
function themePart(page) {
  const { byId } = page;
  const root = document.documentElement;
  const system = window.matchMedia('(prefers-color-scheme: dark)');
  // 'dark' or 'light' once the reader has chosen; null to follow the system.
  let chosen = null;
  const listeners = [];
  const dark = () => (chosen ? chosen === 'dark' : system.matches);
  function apply() {
    root.dataset.theme = dark() ? 'dark' : 'light';
    for (const redraw of listeners) redraw();
  }
  function toggle() {
    chosen = dark() ? 'light' : 'dark';
    apply();
  }
  system.addEventListener('change', () => { if (!chosen) apply(); });
  byId('theme').addEventListener('click', toggle);
  root.dataset.theme = dark() ? 'dark' : 'light';
  page.theme = { dark, toggle, onChange: (redraw) => listeners.push(redraw) };
}
