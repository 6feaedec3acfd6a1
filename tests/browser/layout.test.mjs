// Every form of FormcastSite in headless Chromium at 1280x800: no two controls overlap. A
// control's box is everything it draws: its positioned element and whatever of its content
// (a caption wrapped to more lines, a button wider than its box) spills out of it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startSite, launchBrowser, field } from './site_harness.mjs';

// How each form is reached from the main page: the option button to choose before "Demo
// Selected Control", or another button of the main page.
const FORMS = [
  { form: 'WSFrm1' },
  { form: 'OptionBoxDemoFrm1', option: 'Option Buttons' },
  { form: 'TextBxExample', option: 'Text Boxes' },
  { form: 'LabelExampleForm', option: 'Labels' },
  { form: 'PbForm1', option: 'Progress Bar' },
  { form: 'WebLinks1', option: 'Web Links' },
  { form: 'ImageDemo', option: 'Images' },
  { form: 'Win32TestForm', option: 'Win32 Controls w/o GUI' },
  { form: 'MenusExample1', option: 'Menus' },
  { form: 'MsgBoxForm', option: 'MsgBox' },
  { form: 'TextAreaFrm1', option: 'Text Area' },
  { form: 'HFgridFrm1', option: 'HFlexGrid' },
  { form: 'IncludePageForm', option: 'Includes Page' },
  { form: 'Download1', button: 'WSFrm1.COMMANDBUTTON.Command2.click' },
];

// The drawn box of every absolutely positioned element of the page (each control, the
// header and the footer), named by the first posted field name in it or its first words.
function drawnBoxes() {
  const boxes = [];
  const shown = (element) => {
    const style = getComputedStyle(element);
    return style.visibility !== 'hidden' && style.display !== 'none';
  };
  for (const span of document.querySelectorAll('span')) {
    if (getComputedStyle(span).position !== 'absolute' || !shown(span)) continue;
    // What the element draws, not its own box: an image's box may be wider than its picture.
    const rects = [];
    for (const inner of span.querySelectorAll('*')) {
      if (shown(inner)) rects.push(inner.getBoundingClientRect());
    }
    const text = document.createRange();
    text.selectNodeContents(span);
    rects.push(...text.getClientRects());
    const drawn = rects.filter((r) => r.width > 0 && r.height > 0);
    if (drawn.length === 0) continue;
    const named = span.querySelector('[id]');
    const name = named ? named.id + (named.type === 'radio' ? ` ${named.value}` : '') : '';
    boxes.push({
      name: name || span.textContent.trim().slice(0, 40),
      left: Math.min(...drawn.map((r) => r.left)),
      top: Math.min(...drawn.map((r) => r.top)),
      right: Math.max(...drawn.map((r) => r.right)),
      bottom: Math.max(...drawn.map((r) => r.bottom)),
    });
  }
  return boxes;
}

function overlaps(boxes) {
  const found = [];
  for (let i = 0; i < boxes.length; i++) {
    for (let j = i + 1; j < boxes.length; j++) {
      const a = boxes[i];
      const b = boxes[j];
      const across = Math.min(a.right, b.right) - Math.max(a.left, b.left);
      const down = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
      if (across > 0.5 && down > 0.5) found.push(`"${a.name}" and "${b.name}" (${across.toFixed(1)} x ${down.toFixed(1)} px)`);
    }
  }
  return found;
}

test('no two controls overlap on any form', async () => {
  const browser = await launchBrowser();
  const problems = [];
  try {
    for (const { form, option, button } of FORMS) {
      const site = await startSite();
      const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
      try {
        await page.goto(site.address);
        if (option) await page.check(`input[type=radio][value="${option}"]`);
        if (option || button) {
          await Promise.all([page.waitForLoadState('load'),
            page.click(field(button ?? 'WSFrm1.COMMANDBUTTON.Command1.click'))]);
        }
        assert.ok(await page.locator(`form[name="${form}"]`).count() > 0, `${form} is served`);
        const boxes = await page.evaluate(drawnBoxes);
        assert.ok(boxes.length >= 3, `${form}: its controls are found`);
        for (const overlap of overlaps(boxes)) problems.push(`${form}: ${overlap}`);
      } finally {
        await page.close();
        await site.stop();
      }
    }
  } finally {
    await browser.close();
  }
  assert.deepEqual(problems, []);
});
