// The selection: the lines selected, the output bytes picked, and the views that follow them. A
// view (the list, each hex pane, a panel) is added once; every selection then brings the selected
// line into each view in turn, and a repaint redraws them all, so a new panel follows the
// selection without any other part knowing it.
'use strict';
/* exported selectionPart */

// Gives page: selection, with its state (anchor, cursor, outRange, flashAt) and first, last,
// output, input, select, setPlace, addView, repaint.
function selectionPart(page) {
  const { count, itemAt, setStatus } = page;

  const views = [];

  const selection = {
    // The selected lines run from anchor to cursor; both are -1 before the first selection.
    anchor: -1,
    cursor: -1,
    // A byte range of the output picked in the output pane, [start, end), or null.
    outRange: null,
    // The output byte jumped to last, which the output pane marks, or -1.
    flashAt: -1,
    first: () => Math.min(selection.anchor, selection.cursor),
    last: () => Math.max(selection.anchor, selection.cursor),
    output,
    input,
    select,
    setPlace,
    // Adds a view, { follow(d, options), render() }: follow brings item d, the selected line, into
    // sight after a selection, with the options of select; render redraws the view's marks.
    addView: (view) => views.push(view),
    repaint: () => { for (const view of views) view.render(); },
  };

  // The output bytes of the selected lines, [start, end).
  function output() {
    if (selection.outRange) return selection.outRange;
    if (selection.cursor < 0) return null;
    const first = itemAt(selection.first());
    const last = itemAt(selection.last());
    if (!first || !last) return null;
    const stop = last.outOff + last.outLen;
    return stop > first.outOff ? { start: first.outOff, end: stop } : null;
  }

  function input() {
    if (selection.cursor < 0) return null;
    const first = itemAt(selection.first());
    const last = itemAt(selection.last());
    return first && last ? { start: first.inOff, end: last.inOff + last.inLen } : null;
  }

  // The place the address names, kept in step with the selection.
  function setPlace(place) {
    const hash = '#' + place;
    if (location.hash === hash) return;
    try { history.replaceState(null, '', hash); } catch { /* some file: pages refuse it */ }
  }

  // Selects line i (and lines to the anchor when extending); the views follow. Options: extend,
  // keepStatus, keepRange (keep the output bytes picked), place (the address to show), and those
  // of the views: nearest (false: the list centres the line), hex (false: the output pane stays
  // where it is), input (false: the input pane stays where it is).
  function select(i, options) {
    if (i < 0 || i >= count) return;
    const opts = options || {};
    if (!opts.keepStatus) setStatus('');
    if (opts.extend && selection.anchor >= 0) selection.cursor = i;
    else { selection.anchor = i; selection.cursor = i; }
    if (!opts.keepRange) selection.outRange = null;
    const d = itemAt(i);
    for (const view of views) view.follow(d, opts);
    setPlace(opts.place || (selection.anchor === selection.cursor ? 'line=' + (i + 1)
      : 'line=' + (selection.first() + 1) + '-' + (selection.last() + 1)));
  }

  page.selection = selection;
}
