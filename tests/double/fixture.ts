// Page tests with the service double on the page's own origin: `service` is the double of this
// test, and the served site hands it every request first.
import { test as base } from '../page/fixtures';
import { serviceDouble, type ServiceDouble } from './service';

export const test = base.extend<{ service: ServiceDouble }>({
  service: async ({}, use) => {
    await use(serviceDouble());
  },
  extra: async ({ service }, use) => {
    await use((req, res) => service.handle(req, res));
  },
});
export { expect } from '../page/fixtures';
