// The report page of quorlex-view. The program embeds the compressed input and a digest of its
// decode by the tool's own decoder and trace; the page decodes the input again, traces it as the
// tool does, and checks its output and its trace text against the digest, so a page that went
// wrong says so instead of showing wrong offsets or lines.
//
// The page is made of parts, one to a file, each a function of the one object `page` that they
// share: a part takes from it what the parts before it gave, adds what it gives, and reaches the
// parts after it only once the page has started. The build joins the files into the page's one
// script, this one last, inside a function of its own, so the page adds nothing to the window but
// quorlexView.
'use strict';
/* global dataPart, linesPart, decodePart, itemsPart, virtualPart, selectionPart, summaryPart,
   chartsPart, listPart, hexPart, heatPart, searchPart, placesPart, copyPart, keysPart */

// What a part calls to be laid out at the start and again whenever the window's size changes.
const layouts = [];
const page = { onLayout: (layOut) => layouts.push(layOut) };

// In order: the data, the decode and its check, the trace's items, then the views and the tools.
for (const part of [dataPart, linesPart, decodePart, itemsPart, virtualPart, selectionPart,
  summaryPart, chartsPart, listPart, hexPart, heatPart, searchPart, placesPart, copyPart, keysPart]) {
  part(page);
}

{
  const { count, walk, isToken, itemAt, copyItem, indent, lineText, sourceOf, selection } = page;
  const { list, outHex, inHex, search, problems } = page;

  // Counts the layouts done, so a script that resizes the window can wait for the next one.
  let laidOut = 0;
  function layout() {
    for (const layOut of layouts) layOut();
    document.body.dataset.layout = String(++laidOut);
  }
  let layoutPending = 0;
  window.addEventListener('resize', () => {
    clearTimeout(layoutPending);
    layoutPending = setTimeout(layout, 50);
  });

  layout();
  if (count > 0) {
    let first = 0;
    walk(0, (d) => { first = d.i; return !isToken(d); });
    selection.anchor = selection.cursor = first;
  }
  selection.repaint();
  if (!page.openPlace() && selection.cursor >= 0) selection.setPlace('line=' + (selection.cursor + 1));
  requestAnimationFrame(() => requestAnimationFrame(() => {
    performance.mark('quorlex-first-render');
    document.body.dataset.ready = '1';
  }));

  // For scripts that drive the page, such as the browser test: the items as the page sees them.
  window.quorlexView = {
    count,
    select: (i, options) => selection.select(i, options),
    selected: () => selection.cursor,
    selection: () => [selection.first(), selection.last()],
    item: (i) => {
      const d = itemAt(i);
      return d && Object.assign(copyItem(d), { line: indent(d) + lineText(d), source: sourceOf(d) });
    },
    tsv: (first, last) => page.tsv(first, last),
    outputRange: () => selection.output(),
    hexFirstLine: () => outHex.firstVisible(),
    hexBytesPerRow: () => outHex.perRow,
    inputFirstLine: () => inHex.firstVisible(),
    listFirstRow: () => list.firstVisible(),
    search: () => (search.active ? { total: search.active.total, current: search.active.current } : null),
    problems: () => problems.slice(),
  };
}
