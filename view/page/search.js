// The search: text or bytes (41 42 ?? 44) in the output, text or a regular expression in the trace
// lines, across the whole file, with next and previous and the hits marked in the views. Text and
// regular expressions ignore case unless "Aa" is ticked, as bytes in hexadecimal do.
'use strict';
/* exported searchPart */

// Gives page: search (active, the search whose hits the views mark, or null; field, its box;
// run(step), focus(), clear()).
function searchPart(page) {
  const { byId, input, output, outputSize, hex, off, group3, count, itemAt, lineText, writerOf } = page;
  const { lastAtOrBefore, selection, setStatus, outHex, FORMAT } = page;
  const { hasHeader, groupIn, groupItem, groupCount, stats } = page;
  const { SHAPES, literalShape, groupFields, literalFields, referenceFields, cutFields } = page;

  // Hits are kept up to this many; past it the count goes on and the rest are found as needed.
  const KEPT_HITS = 1000000;

  // "41 42 ?? 44": bytes and wildcards, spaces optional between pairs.
  function parseHexPattern(text) {
    const clean = text.replace(/\s+/g, '');
    if (clean === '' || clean.length % 2 !== 0 || !/^([0-9a-fA-F]{2}|\?\?)+$/.test(clean)) return null;
    const bytes = new Uint8Array(clean.length / 2);
    const mask = new Uint8Array(clean.length / 2);
    for (let k = 0; k < bytes.length; k++) {
      const pair = clean.slice(2 * k, 2 * k + 2);
      if (pair !== '??') { bytes[k] = parseInt(pair, 16); mask[k] = 1; }
    }
    return { bytes, mask };
  }

  // ASCII letters folded to lower case, for a search that ignores case.
  const FOLD = new Uint8Array(256);
  for (let b = 0; b < 256; b++) FOLD[b] = b >= 0x41 && b <= 0x5a ? b + 32 : b;

  // A search of the output for bytes with wildcards; with fold, letters match either case.
  function outputSearch(pattern, label, fold) {
    const { bytes, mask } = pattern;
    const m = bytes.length;
    if (fold) for (let k = 0; k < m; k++) bytes[k] = FOLD[bytes[k]];
    // The byte of the pattern that indexOf looks for: the first that is not a wildcard, best one
    // that is no letter, which has one case; none, and every position is tried.
    let anchorAt = -1;
    for (let k = 0; k < m && anchorAt < 0; k++) if (mask[k] && !(fold && bytes[k] >= 0x61 && bytes[k] <= 0x7a)) anchorAt = k;
    if (anchorAt < 0) anchorAt = mask.indexOf(1);
    const matchAt = fold ? (p) => {
      if (p < 0 || p + m > outputSize) return false;
      for (let k = 0; k < m; k++) if (mask[k] && FOLD[output[p + k]] !== bytes[k]) return false;
      return true;
    } : (p) => {
      if (p < 0 || p + m > outputSize) return false;
      for (let k = 0; k < m; k++) if (mask[k] && output[p + k] !== bytes[k]) return false;
      return true;
    };
    // Where indexOf finds the anchor byte next at or after from, or before or at it: in either
    // case of a letter when case is folded, each case's next found once and kept until passed.
    const upper = fold && anchorAt >= 0 && bytes[anchorAt] >= 0x61 && bytes[anchorAt] <= 0x7a ? bytes[anchorAt] - 32 : -1;
    let kept = [-2, -2];
    let lastFrom = 0;
    function nextAnchor(from) {
      if (from < lastFrom) kept = [-2, -2];
      lastFrom = from;
      for (const [k, value] of [[0, bytes[anchorAt]], [1, upper]]) {
        if (value < 0) { kept[k] = -1; continue; }
        if (kept[k] !== -1 && kept[k] < from) kept[k] = output.indexOf(value, from);
      }
      const found = kept.filter((at) => at >= 0);
      return found.length ? Math.min(...found) : -1;
    }
    function lastAnchor(from) {
      const lower = output.lastIndexOf(bytes[anchorAt], from);
      return upper < 0 ? lower : Math.max(lower, output.lastIndexOf(upper, from));
    }
    // The first match at or after p, or -1.
    const forward = (p) => {
      for (p = Math.max(0, p); p + m <= outputSize;) {
        if (anchorAt >= 0) {
          const found = nextAnchor(p + anchorAt);
          if (found < 0) return -1;
          p = found - anchorAt;
        }
        if (p + m > outputSize) return -1;
        if (matchAt(p)) return p;
        p++;
      }
      return -1;
    };
    const backward = (p) => {
      for (p = Math.min(p, outputSize - m); p >= 0; p--) {
        if (anchorAt >= 0) {
          const found = lastAnchor(p + anchorAt);
          if (found < 0) return -1;
          p = found - anchorAt;
        }
        if (p >= 0 && matchAt(p)) return p;
      }
      return -1;
    };
    const hitsKept = [];
    let total = 0;
    for (let p = forward(0); p >= 0; p = forward(p + 1)) {
      if (hitsKept.length < KEPT_HITS) hitsKept.push(p);
      total++;
      if (mask.indexOf(1) < 0 && total > 0) { total = Math.max(0, outputSize - m + 1); break; }
    }
    const complete = total === hitsKept.length;
    return {
      trace: false, label, total,
      // Hits at a position: ranks when every hit is kept.
      next(from) { return forward(from); },
      prev(from) { return backward(from); },
      rank(p) { return complete ? lastAtOrBefore(hitsKept, hitsKept.length, p) + 1 : 0; },
      // Which bytes of [start, stop) a hit covers.
      hitsIn(start, stop) {
        const marks = new Uint8Array(stop - start);
        for (let p = Math.max(0, start - m + 1); p < stop; p++) {
          if (matchAt(p)) for (let k = Math.max(p, start); k < Math.min(p + m, stop); k++) marks[k - start] = 1;
        }
        return marks;
      },
      describe(p) { return 'output ' + off(p); },
      go(p) {
        selection.flashAt = p;
        selection.select(writerOf(p), { hex: false, keepStatus: true, place: 'out=' + hex(p), jump: true });
        outHex.showByte(p, 'jump');
      },
    };
  }

  // A search of the trace lines (their text without the indentation), by a test of one line. A
  // token's line depends on its bytes alone, so each is tested once; the loop reads the groups
  // straight from the input, without making an item of each line.
  function traceSearch(test, mark, label, flagsMayMatch) {
    const bits = new Uint32Array(Math.ceil(count / 32) + 1);
    const literalHit = new Int8Array(256).fill(-1);
    const referenceHit = new Int8Array(65536).fill(-1);
    let total = 0;
    const set = (i) => { bits[i >>> 5] |= 1 << (i & 31); total++; };
    if (hasHeader && test(lineText(itemAt(0)))) set(0);
    const cut = stats.cut;
    const minMatch = FORMAT.minMatch;
    for (let g = 0; g < groupCount; g++) {
      let at = groupIn[g];
      let i = groupItem[g];
      const flags = input[at];
      if (flagsMayMatch && test(SHAPES.flags.text(groupFields(at, flags)))) set(i);
      at++;
      for (let bit = 0; bit < FORMAT.tokensPerGroup; bit++) {
        i++;
        if (i >= count) break;
        if (cut && cut.group === g && i === cut.item) {
          if (test(SHAPES.eof.text(cutFields()))) set(i);
          break;
        }
        if ((flags >> bit) & 1) {
          const b = input[at];
          let hit = literalHit[b];
          if (hit < 0) hit = literalHit[b] = test(literalShape(b).text(literalFields(b))) ? 1 : 0;
          if (hit) set(i);
          at++;
        } else {
          const key = (input[at] << 8) | input[at + 1];
          let hit = referenceHit[key];
          if (hit < 0) {
            const b1 = key >> 8;
            const b2 = key & 255;
            hit = referenceHit[key] = test(SHAPES.reference.text(referenceFields(b1, b2, (b2 & 15) + minMatch, b1 | ((b2 & 0xf0) << 4)))) ? 1 : 0;
          }
          if (hit) set(i);
          at += 2;
        }
      }
    }
    const has = (i) => i >= 0 && i < count && (bits[i >>> 5] >>> (i & 31)) & 1;
    const popcount = (v) => {
      v -= (v >>> 1) & 0x55555555;
      v = (v & 0x33333333) + ((v >>> 2) & 0x33333333);
      return (Math.imul((v + (v >>> 4)) & 0x0f0f0f0f, 0x01010101) >>> 24);
    };
    return {
      trace: true, label, total, mark,
      hasItem: has,
      next(from) {
        for (let i = Math.max(0, from); i < count;) {
          if ((i & 31) === 0 && bits[i >>> 5] === 0) { i += 32; continue; }
          if (has(i)) return i;
          i++;
        }
        return -1;
      },
      prev(from) {
        for (let i = Math.min(from, count - 1); i >= 0;) {
          if ((i & 31) === 31 && bits[i >>> 5] === 0) { i -= 32; continue; }
          if (has(i)) return i;
          i--;
        }
        return -1;
      },
      rank(i) {
        let n = 0;
        for (let w = 0; w < i >>> 5; w++) n += popcount(bits[w]);
        const partial = bits[i >>> 5] & (i & 31 ? (0xffffffff >>> (32 - (i & 31))) : 0);
        return n + popcount(partial) + 1;
      },
      describe(i) { return 'line ' + group3(i + 1); },
      go(i) { selection.select(i, { keepStatus: true, jump: true }); },
    };
  }

  // Whether some flag byte's line, hexadecimal digits, a colon and a space, could hold text.
  const FLAG_CHARACTERS = /^[0-9A-Fa-f: ]*$/;

  // A search of mode for query, or the reason there is none. Case matters only with matchCase.
  function buildSearch(mode, query, matchCase) {
    if (mode === 'output-text') {
      if (query === '') return 'type text to find in the output';
      const bytes = new TextEncoder().encode(query);
      return outputSearch({ bytes, mask: new Uint8Array(bytes.length).fill(1) }, '"' + query + '" in the output', !matchCase);
    }
    if (mode === 'output-hex') {
      const pattern = parseHexPattern(query);
      if (!pattern) return 'not hexadecimal bytes: type pairs such as 41 42 ?? 44 (?? is any byte)';
      return outputSearch(pattern, query.trim() + ' in the output', false);
    }
    const caseNote = matchCase ? '' : ', any case';
    if (mode === 'trace-text') {
      if (query === '') return 'type text to find in the trace';
      const wanted = matchCase ? query : query.toLowerCase();
      const fold = matchCase ? (text) => text : (text) => text.toLowerCase();
      return traceSearch((text) => fold(text).includes(wanted), (text) => {
        const at = fold(text).indexOf(wanted);
        return at >= 0 ? [at, at + wanted.length] : null;
      }, '"' + query + '" in the trace' + caseNote, FLAG_CHARACTERS.test(query));
    }
    // /pattern/flags, or a pattern alone.
    const written = /^\/(.*)\/([a-z]*)$/s.exec(query);
    const source = written ? written[1] : query;
    let flags = written ? written[2].replace(/[gy]/g, '') : '';
    if (!matchCase && !flags.includes('i')) flags += 'i';
    let regex;
    try {
      regex = new RegExp(source, flags);
    } catch (error) {
      return 'not a regular expression: ' + error.message;
    }
    if (source === '') return 'type a regular expression to find in the trace';
    return traceSearch((text) => regex.test(text), (text) => {
      const found = regex.exec(text);
      return found && found[0].length > 0 ? [found.index, found.index + found[0].length] : null;
    }, '/' + source + '/' + flags + ' in the trace', true);
  }

  const searchForm = byId('search');
  // The search whose hits are marked, or null, and the mode and query it was made from.
  let active = null;
  let searchKey = '';
  function clear() { active = null; searchKey = ''; }

  // Moves to the next (step 1) or previous (step -1) hit from the selection, searching anew when
  // the query changed.
  function runSearch(step) {
    const mode = searchForm.elements.mode.value;
    const query = searchForm.elements.q.value;
    const matchCase = searchForm.elements.case.checked;
    const key = mode + '\u0000' + matchCase + '\u0000' + query;
    if (!active || searchKey !== key) {
      const made = buildSearch(mode, query, matchCase);
      if (typeof made === 'string') { clear(); setStatus(made, 'error'); selection.repaint(); return; }
      active = made;
      searchKey = key;
      active.current = -1;
    }
    if (active.total === 0) { setStatus('no hit for ' + active.label); selection.repaint(); return; }
    // From the selection on: past the current hit when the selection is still on it, else from
    // the selected line (or the first byte it writes) itself.
    let from;
    const { cursor } = selection;
    const d = cursor >= 0 ? itemAt(cursor) : null;
    if (active.trace) {
      const base = cursor >= 0 ? cursor : 0;
      from = active.current === base ? base + step : base + (step > 0 ? 0 : -1);
    } else {
      const onHit = d && active.current >= d.outOff && active.current < d.outOff + Math.max(1, d.outLen);
      from = onHit ? active.current + step : d ? d.outOff + (step > 0 ? 0 : -1) : 0;
    }
    let found = step > 0 ? active.next(from) : active.prev(from);
    let wrapped = false;
    if (found < 0) {
      found = step > 0 ? active.next(0) : active.prev(active.trace ? count - 1 : outputSize - 1);
      wrapped = true;
    }
    if (found < 0) { setStatus('no hit for ' + active.label); return; }
    active.current = found;
    active.go(found);
    const rank = active.rank(found);
    setStatus((rank > 0 ? 'hit ' + group3(rank) + ' of ' + group3(active.total) : group3(active.total) + ' hits, this one') +
      ': ' + active.describe(found) + ' (' + active.label + ')' + (wrapped ? ', from the ' + (step > 0 ? 'start' : 'end') + ' again' : ''));
    selection.repaint();
  }

  searchForm.addEventListener('submit', (event) => {
    event.preventDefault();
    runSearch(1);
    page.list.focus();
  });
  searchForm.elements.next.addEventListener('click', () => runSearch(1));
  searchForm.elements.prev.addEventListener('click', () => runSearch(-1));
  searchForm.elements.mode.addEventListener('change', clear);
  searchForm.elements.case.addEventListener('change', clear);

  page.search = {
    get active() { return active; },
    field: searchForm.elements.q,
    run: runSearch,
    focus() { searchForm.elements.q.focus(); searchForm.elements.q.select(); },
    clear,
  };
}
