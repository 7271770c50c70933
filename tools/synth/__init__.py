"""Synthetic frames of card-game clients for training and measuring the card detector."""
