// The shop panel holds still: its top does not move when the tabs change, and its head with the
// close button stays in view while the content scrolls.
import { expect, test } from './fixtures';
import { openGame } from './game';

for (const size of [
  { width: 1280, height: 800 },
  { width: 390, height: 844 },
  { width: 360, height: 520 },
]) {
  test(`the shop's top and close button stay put across tabs and a scroll at ${size.width}×${size.height}`, async ({ page, site }) => {
    test.setTimeout(120_000);
    await page.setViewportSize(size);
    await openGame(page, site);
    await page.click('#hud [data-zq=shop]');
    const panel = page.locator('#zq .zq-panel');
    const close = panel.locator('.zq-x');
    await expect(panel).toBeVisible();
    // Wait for the panel's entrance to end before measuring it.
    // The panel enters with a short animation, also when a tab builds it again: measure it at rest.
    const settle = () =>
      page.evaluate(() =>
        Promise.all(
          document
            .getAnimations()
            .filter((a) => Number.isFinite(Number(a.effect?.getComputedTiming().endTime ?? Infinity)))
            .map((a) => a.finished.catch(() => undefined)),
        ),
      );
    await settle();
    const top = (await panel.boundingBox())!.y;
    const at = async () => {
      const p = (await panel.boundingBox())!;
      const c = (await close.boundingBox())!;
      return { top: p.y, closeTop: c.y - p.y, closeIn: c.y >= 0 && c.y + c.height <= size.height };
    };
    const first = await at();
    expect(first.closeIn).toBe(true);
    for (const tab of ['season', 'fx', 'key', 'looks']) {
      await panel.locator(`[data-zq=tab][data-arg=${tab}]`).click();
      await expect(panel.locator(`[data-zq=tab][data-arg=${tab}]`)).toHaveClass(/\bon\b/);
      await settle();
      expect(await at(), tab).toEqual(first);
      // Scrolled to the end of the tab's content, the head with the close button is still on top.
      await panel.evaluate((el) => {
        el.scrollTop = el.scrollHeight;
      });
      const scrolled = await at();
      expect(scrolled.top, tab).toBe(top);
      expect(scrolled.closeIn, tab).toBe(true);
      expect(Math.abs(scrolled.closeTop - first.closeTop), tab).toBeLessThanOrEqual(1);
      // And it is the close button that is there to press, not content scrolled under it.
      const box = (await close.boundingBox())!;
      expect(
        await page.evaluate(([x, y]) => document.elementFromPoint(x, y)?.closest('.zq-x') !== null, [box.x + box.width / 2, box.y + box.height / 2]),
      ).toBe(true);
    }
    await close.click();
    await expect(page.locator('#zq')).toHaveClass('zq-hidden');
  });
}
