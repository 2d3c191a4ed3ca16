// Virtual scrolling: a scroller that holds only the rows in sight, so that the list and the hex
// panes open at once on a file of any size.
'use strict';
/* exported virtualPart */

// Gives page: Virtual, a scroller of rows of one height drawn by a function of the part that owns
// it.
function virtualPart(page) {
  // Browsers cap an element's height; past this the scroll range is scaled to the rows. The
  // position is kept in unscaled pixels, so a wheel notch moves the same rows at any size.
  const MAX_SCROLL_PX = 8000000;

  class Virtual {
    constructor(element, rows, rowHeight, draw) {
      this.element = element;
      this.rowHeight = rowHeight;
      this.draw = draw;
      this.spacer = document.createElement('div');
      this.spacer.className = 'spacer';
      this.layer = document.createElement('div');
      this.layer.className = 'layer';
      this.spacer.append(this.layer);
      element.append(this.spacer);
      this.pool = [];
      this.pending = false;
      this.top = 0;
      this.setRows(rows);
      element.addEventListener('scroll', () => {
        // A scroll the page did not make: the reader dragged the bar.
        if (Math.abs(element.scrollTop - this.expected) > 1) {
          this.top = Math.min(this.maxTop(), element.scrollTop * this.ratio);
          this.expected = element.scrollTop;
        }
        this.schedule();
      }, { passive: true });
      element.addEventListener('wheel', (event) => {
        if (event.ctrlKey) return;
        event.preventDefault();
        const unit = event.deltaMode === 1 ? this.rowHeight : event.deltaMode === 2 ? element.clientHeight : 1;
        this.scrollTo(this.top + event.deltaY * unit);
      }, { passive: false });
    }
    setRows(rows) {
      this.rows = rows;
      this.resize();
    }
    resize() {
      const full = this.rows * this.rowHeight;
      const capped = Math.min(full, MAX_SCROLL_PX);
      this.spacer.style.height = capped + 'px';
      const view = this.element.clientHeight;
      const range = capped - view;
      this.ratio = full > MAX_SCROLL_PX && range > 0 ? (full - view) / range : 1;
      this.scrollTo(this.top);
    }
    maxTop() { return Math.max(0, this.rows * this.rowHeight - this.element.clientHeight); }
    scrollTo(top) {
      this.top = Math.max(0, Math.min(this.maxTop(), top));
      this.element.scrollTop = this.top / this.ratio;
      this.expected = this.element.scrollTop;
      this.schedule();
    }
    schedule() {
      if (this.pending) return;
      this.pending = true;
      requestAnimationFrame(() => { this.pending = false; this.render(); });
    }
    visibleRows() { return Math.max(1, Math.floor(this.element.clientHeight / this.rowHeight)); }
    firstVisible() { return Math.min(Math.max(0, this.rows - 1), Math.floor(this.top / this.rowHeight)); }
    render() {
      const top = this.top;
      const first = Math.max(0, Math.floor(top / this.rowHeight) - 2);
      const last = Math.min(this.rows, Math.ceil((top + this.element.clientHeight) / this.rowHeight) + 2);
      const needed = Math.max(0, last - first);
      while (this.pool.length < needed) {
        const row = document.createElement('div');
        this.layer.append(row);
        this.pool.push(row);
      }
      const base = this.element.scrollTop - top;
      const shown = [];
      for (let k = 0; k < this.pool.length; k++) {
        const row = this.pool[k];
        if (k >= needed) { row.style.display = 'none'; continue; }
        row.style.display = '';
        row.style.top = (base + (first + k) * this.rowHeight) + 'px';
        shown.push(row);
      }
      this.draw(shown, first);
      if (this.onRender) this.onRender();
    }
    // Scrolls so that row is in view: centred, or only as far as needed when nearest is set.
    show(row, nearest) {
      const view = this.element.clientHeight;
      const rowTop = row * this.rowHeight;
      let target = rowTop - (view - this.rowHeight) / 2;
      if (nearest) {
        if (rowTop >= this.top && rowTop + this.rowHeight <= this.top + view) { this.render(); return; }
        target = rowTop < this.top ? rowTop : rowTop + this.rowHeight - view;
      }
      this.scrollTo(target);
      this.render();
    }
  }

  page.Virtual = Virtual;
}
