// The player services as the host starts them: one controller behind the host's interface.
import type { Services } from '../host/types';
import { createController, type ControllerDeps } from './controller';

export type { ControllerDeps } from './controller';
export type { Connected, ServicesContext } from './context';

/** The Services controller with the page's own storage, clock, network and window. */
export function createServices(deps: ControllerDeps = {}): Services {
  return createController(deps);
}
