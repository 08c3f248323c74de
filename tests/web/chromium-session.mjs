// The engine-neutral session (engines.mjs) for headless Chromium, over the
// DevTools protocol client of cdp.mjs.
import { launch } from './cdp.mjs';
import { Session } from './engines.mjs';

class ChromiumSession extends Session {
  constructor(browser, page) {
    super('chromium');
    this.browser = browser;
    this.page = page;                // the cdp.mjs Page, for what only Chromium offers
    this.console = page.console;
    this.errors = page.errors;
    this.processId = browser.child.pid;
    this.canTouch = true;
  }

  goto(url, timeoutMs) { return this.page.goto(url, timeoutMs); }
  reload(timeoutMs) { return this.page.reload(timeoutMs); }
  evaluate(expression, timeoutMs) { return this.page.evaluate(expression, timeoutMs); }
  addInitScript(source) { return this.page.send('Page.addScriptToEvaluateOnNewDocument', { source }); }
  key(key, code) { return this.page.key(key, code); }
  mouseMove(x, y) { return this.page.mouseMove(x, y); }
  click(x, y, options) { return this.page.click(x, y, options); }
  touch(x, y, options) { return this.page.touch(x, y, options); }

  async setInputFiles(selector, files) {
    const { root } = await this.page.send('DOM.getDocument', { depth: 0 });
    const { nodeId } = await this.page.send('DOM.querySelector', { nodeId: root.nodeId, selector });
    if (!nodeId) throw new Error(`chromium: no element ${selector}`);
    await this.page.send('DOM.setFileInputFiles', { nodeId, files });
  }

  async screenshot() {
    const { data } = await this.page.send('Page.captureScreenshot', { format: 'png' });
    return Buffer.from(data, 'base64');
  }

  close() { return this.browser.close(); }
}

export async function launchChromium({ windowSize = [1000, 600], userDataDir, env, extraArgs } = {}) {
  const browser = await launch({ windowSize, userDataDir, extraArgs, env });
  try {
    const page = await browser.newPage();
    return new ChromiumSession(browser, page);
  } catch (error) {
    await browser.close();
    throw error;
  }
}
