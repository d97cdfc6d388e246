// Stands in for the player services until they are started: no menu bar, no season points,
// no daily gift, no share button. The real controller fills the same interface.
import type { Services, ServicesInit } from './types';

export function servicesStub(): Services {
  return {
    init(_record: ServicesInit) {},
    menuHtml: () => '',
    points(_n: number) {},
    shareHtml: (_text: string) => '',
    autoDaily() {},
  };
}
