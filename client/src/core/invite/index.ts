// The shared invitation call and panel (the workspace settings' members section uses both).
export { InviteDialog } from './InviteDialog';
export { isValidEmail, sendInvitation, type InvitationOutcome, type InvitationRequest } from './invitation';
