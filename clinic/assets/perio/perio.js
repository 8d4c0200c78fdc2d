// The gum chart: six sites per tooth on 32 permanent teeth, pocket depth and gingival margin
// typed site by site, bleeding and plaque marked from the depth field, missing teeth and
// implants. Reports the whole teeth object and its summary after every change.
//
// A tooth's object: "x" missing, "i" implant (1 or 0), "pd" and "gm" lists of six values (a
// number or null), "b" and "p" lists of six 0/1 marks. Sites run distal, middle, mesial on the
// outer side, then distal, middle, mesial on the inner side. Keys it does not know are kept.
(function () {
  'use strict';

  var UPPER = [18, 17, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26, 27, 28];
  var LOWER = [48, 47, 46, 45, 44, 43, 42, 41, 31, 32, 33, 34, 35, 36, 37, 38];
  var SITES = 6;

  var WORDS = {
    ar: {
      upper: 'الفك العلوي', lower: 'الفك السفلي', buccal: 'دهليزي', palatal: 'حنكي', lingual: 'لساني',
      pd: 'العمق', gm: 'الحافة', marks: 'نزف/بلاك', tooth: 'السن',
      state: 'اضغط لتبديل: موجود، مفقود، زرعة', missing: 'مفقود', implant: 'زرعة'
    },
    en: {
      upper: 'Upper jaw', lower: 'Lower jaw', buccal: 'Buccal', palatal: 'Palatal', lingual: 'Lingual',
      pd: 'PD', gm: 'GM', marks: 'BOP/Plaque', tooth: 'Tooth',
      state: 'Click to switch: present, missing, implant', missing: 'Missing', implant: 'Implant'
    }
  };

  // Digits of any of the scripts a keyboard may type, as Latin digits.
  function latin(text) {
    return String(text).replace(/[\u0660-\u0669]/g, function (c) { return String(c.charCodeAt(0) - 0x0660); })
      .replace(/[\u06F0-\u06F9]/g, function (c) { return String(c.charCodeAt(0) - 0x06F0); });
  }

  function marked(value) { return value === 1 || value === true; }
  function isObject(value) { return value !== null && typeof value === 'object' && !Array.isArray(value); }
  function num(value) { return typeof value === 'number' && isFinite(value) ? value : null; }

  function list(value, read) {
    var out = [];
    for (var k = 0; k < SITES; k++) out.push(read(Array.isArray(value) ? value[k] : undefined));
    return out;
  }

  // The tooth's object as the chart works on it; unknown keys stay as they came.
  function toothOf(stored) {
    var tooth = {};
    if (isObject(stored)) Object.keys(stored).forEach(function (key) { tooth[key] = stored[key]; });
    tooth.x = marked(tooth.x) ? 1 : 0;
    tooth.i = marked(tooth.i) ? 1 : 0;
    tooth.pd = list(tooth.pd, num);
    tooth.gm = list(tooth.gm, num);
    tooth.b = list(tooth.b, function (v) { return marked(v) ? 1 : 0; });
    tooth.p = list(tooth.p, function (v) { return marked(v) ? 1 : 0; });
    return tooth;
  }

  function round(value, places) {
    var f = Math.pow(10, places);
    return Math.round(value * f) / f;
  }

  // The six figures over the sites of the teeth that are present.
  function summarize(teeth) {
    var sites = 0, depths = 0, pdSum = 0, calSum = 0, bleeding = 0, plaque = 0, pd4 = 0, pd6 = 0;
    UPPER.concat(LOWER).forEach(function (n) {
      var t = teeth[String(n)];
      if (!t || t.x) return;
      for (var k = 0; k < SITES; k++) {
        var pd = t.pd[k];
        if (pd === null && !t.b[k] && !t.p[k]) continue;
        sites++;
        if (t.b[k]) bleeding++;
        if (t.p[k]) plaque++;
        if (pd === null) continue;
        depths++;
        pdSum += pd;
        calSum += pd - (t.gm[k] === null ? 0 : t.gm[k]);
        if (pd >= 6) pd6++;
        else if (pd >= 4) pd4++;
      }
    });
    var summary = {};
    if (depths > 0) {
      summary.pd = round(pdSum / depths, 1);
      summary.cal = round(calSum / depths, 1);
    }
    if (sites > 0) {
      summary.bop = Math.round(bleeding * 100 / sites);
      summary.plaque = Math.round(plaque * 100 / sites);
      summary.pd4 = pd4;
      summary.pd6 = pd6;
    }
    return summary;
  }

  function el(tag, className, text) {
    var node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function mount(root, options) {
    options = options || {};
    var words = options.ar === false ? WORDS.en : WORDS.ar;
    var onChange = typeof options.onChange === 'function' ? options.onChange : function () {};
    var given = isObject(options.teeth) ? options.teeth : {};
    var teeth = {};
    Object.keys(given).forEach(function (key) { teeth[key] = toothOf(given[key]); });
    UPPER.concat(LOWER).forEach(function (n) {
      if (!teeth[String(n)]) teeth[String(n)] = toothOf(null);
    });

    // The inputs of each kind in typing order: [{tooth, site, input}].
    var order = { pd: [], gm: [] };
    var toothViews = {};

    function report() { onChange(teeth, summarize(teeth)); }

    function paintSite(n, site) {
      var t = teeth[String(n)], view = toothViews[n];
      var pdInput = view.pd[site], gmInput = view.gm[site], dot = view.marks[site];
      var pd = t.pd[site], gm = t.gm[site];
      pdInput.value = pd === null ? '' : String(pd);
      gmInput.value = gm === null ? '' : String(gm);
      pdInput.classList.toggle('deep4', pd !== null && pd >= 4 && pd < 6);
      pdInput.classList.toggle('deep6', pd !== null && pd >= 6);
      pdInput.classList.toggle('bleeding', !!t.b[site]);
      dot.classList.toggle('b', !!t.b[site]);
      dot.classList.toggle('p', !!t.p[site]);
    }

    function paintTooth(n) {
      var t = teeth[String(n)], view = toothViews[n];
      view.cells.forEach(function (cell) {
        cell.classList.toggle('missing', !!t.x);
        cell.classList.toggle('implant', !!t.i && !t.x);
      });
      view.label.title = words.state + (t.x ? ' — ' + words.missing : t.i ? ' — ' + words.implant : '');
      view.inputs.forEach(function (input) { input.disabled = !!t.x; });
      for (var k = 0; k < SITES; k++) paintSite(n, k);
    }

    function next(kind, input) {
      var entries = order[kind];
      var at = -1;
      for (var k = 0; k < entries.length; k++) if (entries[k].input === input) { at = k; break; }
      for (var j = at + 1; j < entries.length; j++) {
        if (!entries[j].input.disabled) { entries[j].input.focus(); entries[j].input.select(); return; }
      }
    }

    function keyed(kind, n, site, input, event) {
      if (event.ctrlKey || event.altKey || event.metaKey) return;
      var key = latin(event.key);
      var t = teeth[String(n)];
      if (key === 'Tab' || key.length > 1 && key !== 'Backspace' && key !== 'Delete') return;
      event.preventDefault();
      if (key === 'Backspace' || key === 'Delete') {
        t[kind][site] = null;
        input.dataset.sign = '';
      } else if (kind === 'pd' && (key === 'b' || key === 'B' || key === '.' || event.code === 'KeyB'
                                   || event.code === 'Period')) {
        t.b[site] = t.b[site] ? 0 : 1;
      } else if (kind === 'pd' && (key === 'p' || key === 'P' || event.code === 'KeyP')) {
        t.p[site] = t.p[site] ? 0 : 1;
      } else if (kind === 'gm' && key === '-') {
        input.dataset.sign = '-';
        input.value = '-';
        return;
      } else if (/^[0-9]$/.test(key)) {
        var value = Number(key);
        if (kind === 'gm' && input.dataset.sign === '-') value = value === 0 ? 0 : -value;
        input.dataset.sign = '';
        t[kind][site] = value;
        paintSite(n, site);
        report();
        next(kind, input);
        return;
      } else {
        return;
      }
      paintSite(n, site);
      report();
    }

    function siteInput(kind, n, site) {
      var input = el('input', 'site ' + kind);
      input.type = 'text';
      input.dir = 'ltr';
      input.inputMode = 'numeric';
      input.autocomplete = 'off';
      input.spellcheck = false;
      input.setAttribute('aria-label', words.tooth + ' ' + n + ' ' + words[kind] + ' ' + (site + 1));
      input.dataset.tooth = String(n);
      input.dataset.site = String(site);
      input.addEventListener('keydown', function (event) { keyed(kind, n, site, input, event); });
      // Text that arrives without a key (pasting, input methods) is read the same way.
      input.addEventListener('beforeinput', function (event) {
        if (event.inputType === 'insertText' && event.data) {
          event.preventDefault();
          Array.prototype.forEach.call(event.data, function (c) {
            keyed(kind, n, site, input, { key: c, preventDefault: function () {} });
          });
        }
      });
      input.addEventListener('focus', function () { input.select(); });
      return input;
    }

    function cycle(n) {
      var t = teeth[String(n)];
      if (!t.x && !t.i) t.x = 1;
      else if (t.x) { t.x = 0; t.i = 1; }
      else { t.i = 0; }
      paintTooth(n);
      report();
    }

    // One jaw's block: the outer side's rows, the tooth numbers, the inner side's rows.
    // Sites 0–2 are the outer side, 3–5 the inner one.
    function jaw(numbers, title, innerName, upper) {
      var block = el('section', 'jaw');
      block.appendChild(el('h2', 'jaw-title', title));
      var table = el('table', 'grid');
      table.dir = 'ltr';
      function row(kind, side, label) {
        var tr = el('tr', 'row ' + kind);
        numbers.forEach(function (n) {
          var td = el('td', 'tooth');
          toothViews[n].cells.push(td);
          for (var s = 0; s < 3; s++) {
            var site = side * 3 + s;
            if (kind === 'marks') {
              var dot = el('span', 'mark');
              toothViews[n].marks[site] = dot;
              td.appendChild(dot);
            } else {
              var input = siteInput(kind, n, site);
              toothViews[n][kind][site] = input;
              toothViews[n].inputs.push(input);
              order[kind].push({ input: input });
              td.appendChild(input);
            }
          }
          tr.appendChild(td);
        });
        tr.appendChild(el('th', 'label', label));
        return tr;
      }
      function numbersRow() {
        var tr = el('tr', 'row numbers');
        numbers.forEach(function (n) {
          var td = el('td', 'tooth');
          var button = el('button', 'num', String(n));
          button.type = 'button';
          button.addEventListener('click', function () { cycle(n); });
          toothViews[n].label = button;
          toothViews[n].cells.push(td);
          td.appendChild(button);
          tr.appendChild(td);
        });
        tr.appendChild(el('th', 'label', words.tooth));
        return tr;
      }
      var outer = upper ? [row('pd', 0, words.pd + ' · ' + words.buccal), row('gm', 0, words.gm),
                           row('marks', 0, words.marks)]
                        : [row('marks', 0, words.marks), row('gm', 0, words.gm),
                           row('pd', 0, words.pd + ' · ' + words.buccal)];
      var inner = upper ? [row('pd', 1, words.pd + ' · ' + innerName), row('gm', 1, words.gm),
                           row('marks', 1, words.marks)]
                        : [row('marks', 1, words.marks), row('gm', 1, words.gm),
                           row('pd', 1, words.pd + ' · ' + innerName)];
      var rows = upper ? outer.concat([numbersRow()], inner) : inner.concat([numbersRow()], outer);
      rows.forEach(function (tr) { table.appendChild(tr); });
      block.appendChild(table);
      return block;
    }

    UPPER.concat(LOWER).forEach(function (n) {
      toothViews[n] = { pd: [], gm: [], marks: [], cells: [], inputs: [], label: null };
    });
    root.textContent = '';
    var chart = el('div', 'perio');
    chart.dir = options.ar === false ? 'ltr' : 'rtl';
    chart.appendChild(jaw(UPPER, words.upper, words.palatal, true));
    chart.appendChild(jaw(LOWER, words.lower, words.lingual, false));
    root.appendChild(chart);
    UPPER.concat(LOWER).forEach(paintTooth);

    return {
      teeth: function () { return teeth; },
      summary: function () { return summarize(teeth); }
    };
  }

  window.HalvoraPerio = Object.freeze({ mount: mount, summarize: summarize, latin: latin });
})();
